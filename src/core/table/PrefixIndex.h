// The prefix table held in memory for batch lookups: a direct array over every 7-digit
// prefix, so answering a key is one load instead of a query. Records that share their three
// texts share one place, so a run prepares each place's output once, not each record's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvel::platform::sqlite {
class Database;
}

namespace tarvel::core {

// A place's texts (GBK), as the table's records hold them.
struct PlaceTexts {
    std::string_view sec;
    std::string_view city;
    std::string_view type;
};

// The places of the records holding one prefix, one entry per record, in the order the table
// stored them.
struct PrefixHits {
    const std::uint32_t* first = nullptr;
    const std::uint32_t* last = nullptr;
    bool empty() const { return first == last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return last; }
};

// The index as flat arrays: what is written to an index file and read back from one.
struct IndexArrays {
    // One entry per prefix from kFirstPrefix: a place id, kEmpty, or kShared | the offset in
    // lists of the prefix's list.
    std::span<const std::uint32_t> slots;
    // At each list's offset: its length n (2 or more), then n place ids.
    std::span<const std::uint32_t> lists;
    // Three per place (sec, city, type): where each text ends in text; a text begins where
    // the one before it ends (the first at 0).
    std::span<const std::uint32_t> textEnds;
    std::string_view text;
};

class PrefixIndex {
public:
    static constexpr std::uint32_t kFirstPrefix = 1000000;
    static constexpr std::uint32_t kLastPrefix = 1999999;
    static constexpr std::uint32_t kSlotCount = kLastPrefix - kFirstPrefix + 1;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kShared = 0x80000000u;

    // An index without records.
    PrefixIndex();
    PrefixIndex(PrefixIndex&&) noexcept;
    PrefixIndex& operator=(PrefixIndex&&) noexcept;
    ~PrefixIndex();

    // Reads every record of TMobile. Throws platform::sqlite::DatabaseError when the table
    // cannot be read.
    void load(platform::sqlite::Database& database);

    // An index over arrays someone else holds (an index file read into memory), kept alive by owner.
    // The arrays must have passed checkArrays().
    static PrefixIndex adopt(const IndexArrays& arrays, std::shared_ptr<const void> owner);
    // Whether every slot, list and text end of arrays stays inside the arrays: what a reader
    // of an index file checks before it trusts one.
    static bool checkArrays(const IndexArrays& arrays);

    // The index's arrays, for writing an index file. Places and prefixes add()ed are not in
    // them.
    IndexArrays arrays() const;

    // Adds a one-prefix record after those already there (a web answer stored meanwhile).
    void add(std::uint32_t prefix, const std::string& sec, const std::string& city, const std::string& type);

    // The places of the records whose range holds prefix; none outside kFirstPrefix..kLastPrefix.
    PrefixHits find(std::uint32_t prefix) const
    {
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            return {};
        }
        if (!m_added.empty()) {
            const auto added = m_added.find(prefix);
            if (added != m_added.end()) {
                return {added->second.data(), added->second.data() + added->second.size()};
            }
        }
        const std::uint32_t slot = m_slots[prefix - kFirstPrefix];
        if (slot == kEmpty) {
            return {};
        }
        if ((slot & kShared) == 0) {
            const std::uint32_t* id = m_identity.data() + slot;
            return {id, id + 1};
        }
        const std::uint32_t* list = m_lists.data() + (slot & ~kShared);
        return {list + 1, list + 1 + *list};
    }

    // Asks for prefix's entry from memory ahead of its find(), so that the loads of several
    // keys overlap.
    void prefetch(std::uint32_t prefix) const
    {
        if (prefix >= kFirstPrefix && prefix <= kLastPrefix) {
            __builtin_prefetch(m_slots.data() + (prefix - kFirstPrefix));
        }
    }

    PlaceTexts place(std::uint32_t id) const;
    std::size_t placeCount() const { return m_placeCount + m_addedPlaces.size() / 3; }
    // How many prefixes have at least one record.
    std::size_t coveredPrefixes() const;

private:
    struct Adopting {};
    explicit PrefixIndex(Adopting);
    void loadRecords(platform::sqlite::Database& database);
    void adoptArrays(const IndexArrays& arrays);

    // What the arrays point into: the vectors below, or memory someone else owns.
    std::shared_ptr<const void> m_owner;
    std::vector<std::uint32_t> m_ownSlots;
    std::vector<std::uint32_t> m_ownLists;
    std::vector<std::uint32_t> m_ownTextEnds;
    std::string m_ownText;

    std::span<const std::uint32_t> m_slots;
    std::span<const std::uint32_t> m_lists;
    std::span<const std::uint32_t> m_textEnds;
    std::string_view m_text;
    std::uint32_t m_placeCount = 0;
    std::vector<std::uint32_t> m_identity; // m_identity[i] == i: what a one-record hit points at

    // Records added after the arrays were made: their places, and the prefixes they hold with
    // all their places.
    std::vector<std::string> m_addedPlaces; // three texts per place
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_added;
};

} // namespace tarvel::core
