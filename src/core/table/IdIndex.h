// An index from what dense ids (0, 1, 2, ...) name back to the ids, for interning without a
// node per entry: open addressing with linear probing over one array of ids. The owner keeps
// the things themselves and compares and hashes them through callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvel::core {

class IdIndex {
public:
    // The id whose thing equal(id) accepts; hash is the hash of what is looked for.
    template <typename Equal> std::optional<std::uint32_t> find(std::size_t hash, Equal&& equal) const
    {
        if (m_slots.empty()) {
            return std::nullopt;
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = slotOf(hash);; at = (at + 1) & mask) {
            const std::uint32_t held = m_slots[at];
            if (held == 0) {
                return std::nullopt;
            }
            if (equal(held - 1)) {
                return held - 1;
            }
        }
    }

    // find's id, else the id make() stores the thing under (the next dense id), added.
    // hashOf(id) gives an added id's hash again when the index grows. When make throws, the
    // index is as it was.
    template <typename Equal, typename HashOf, typename Make>
    std::uint32_t intern(std::size_t hash, Equal&& equal, HashOf&& hashOf, Make&& make)
    {
        if (const std::optional<std::uint32_t> found = find(hash, equal)) {
            return *found;
        }
        // Kept at most half full, so that a probe ends soon.
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow(hashOf);
        }
        const std::uint32_t id = make();
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = slotOf(hash);
        while (m_slots[at] != 0) {
            at = (at + 1) & mask;
        }
        m_slots[at] = id + 1;
        ++m_count;
        return id;
    }

private:
    std::size_t slotOf(std::size_t hash) const
    {
        // Fibonacci hashing: the high bits of the product depend on every bit of the hash, so
        // integer keys, whose hash is themselves, spread as well as strings do.
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    template <typename HashOf> void grow(HashOf& hashOf)
    {
        const std::size_t size = m_slots.empty() ? 16 : m_slots.size() * 2;
        std::vector<std::uint32_t> slots(size, 0);
        int shift = 64;
        for (std::size_t n = size; n > 1; n /= 2) {
            --shift;
        }
        std::swap(m_shift, shift);
        const std::size_t mask = size - 1;
        for (const std::uint32_t held : m_slots) {
            if (held == 0) {
                continue;
            }
            std::size_t at = slotOf(hashOf(held - 1));
            while (slots[at] != 0) {
                at = (at + 1) & mask;
            }
            slots[at] = held;
        }
        m_slots.swap(slots);
    }

    std::vector<std::uint32_t> m_slots; // id + 1; 0 is an empty slot
    std::size_t m_count = 0;
    int m_shift = 64;
};

} // namespace tarvel::core
