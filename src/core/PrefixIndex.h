// The prefix table held in memory for batch lookups: a direct array over every 7-digit
// prefix, so answering a key is one load instead of a query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::platform::sqlite {
class Database;
}

namespace tarvel::core {

// A record's texts (GBK) and their CSV fields, made once when the table is read.
struct PrefixRecord {
    std::string sec;
    std::string city;
    std::string type;
};

// The records holding one prefix, in the order the table stored them.
struct PrefixHits {
    const std::uint32_t* first = nullptr;
    const std::uint32_t* last = nullptr;
    bool empty() const { return first == last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return last; }
};

class PrefixIndex {
public:
    static constexpr std::uint32_t kFirstPrefix = 1000000;
    static constexpr std::uint32_t kLastPrefix = 1999999;

    PrefixIndex();

    // Reads every record of TMobile. Throws platform::sqlite::DatabaseError when the table
    // cannot be read.
    void load(platform::sqlite::Database& database);

    // Adds a one-prefix record after those already there (a web answer stored meanwhile).
    void add(std::uint32_t prefix, PrefixRecord record);

    // The records whose range holds prefix; none outside kFirstPrefix..kLastPrefix.
    PrefixHits find(std::uint32_t prefix) const
    {
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            return {};
        }
        const std::uint32_t slot = m_slots[prefix - kFirstPrefix];
        if (slot == kEmpty) {
            return {};
        }
        if ((slot & kShared) == 0) {
            const std::uint32_t* id = m_identity.data() + slot;
            return {id, id + 1};
        }
        const std::vector<std::uint32_t>& ids = m_shared[slot & ~kShared];
        return {ids.data(), ids.data() + ids.size()};
    }

    const PrefixRecord& record(std::uint32_t id) const { return m_records[id]; }
    std::size_t recordCount() const { return m_records.size(); }
    // How many prefixes have at least one record.
    std::size_t coveredPrefixes() const;

private:
    // A slot holds a record id, kEmpty, or kShared with the index of a list of ids for the
    // rare prefixes that several overlapping records hold.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kShared = 0x80000000u;

    void loadRecords(platform::sqlite::Database& database);
    void cover(std::uint32_t prefix, std::uint32_t id);

    std::vector<std::uint32_t> m_slots;
    std::vector<std::vector<std::uint32_t>> m_shared;
    std::vector<PrefixRecord> m_records;
    std::vector<std::uint32_t> m_identity; // m_identity[i] == i: what a one-record hit points at
};

} // namespace tarvel::core
