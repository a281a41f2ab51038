// The (Sec, City, Type) texts of table records, each distinct triple stored once and named by
// a number, so the merge compares and groups places as integers. Each distinct text is kept
// once too: a million places of their own cost their bytes and a few words each.
#pragma once

#include "IdIndex.h"
#include "StringPool.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::core {

// A record's texts as the table holds them (UTF-8); nullopt for NULL, which a record the merge
// cuts keeps.
struct TableTexts {
    std::optional<std::string> sec;
    std::optional<std::string> city;
    std::optional<std::string> type;

    bool operator==(const TableTexts&) const = default;
};

// The same texts as views, into the pool they came from or into the caller's strings.
struct TableTextsView {
    std::optional<std::string_view> sec;
    std::optional<std::string_view> city;
    std::optional<std::string_view> type;
};

class TextPool {
public:
    // The number of texts, added if the pool lacks them; numbers count from 0 in the order
    // triples were first added.
    std::uint32_t intern(const TableTextsView& texts);
    std::uint32_t intern(const TableTexts& texts);
    // Copies of the texts of id.
    TableTexts at(std::uint32_t id) const;
    // The texts of id, valid as long as the pool.
    TableTextsView view(std::uint32_t id) const;
    std::size_t size() const { return m_triples.size(); }

private:
    static constexpr std::uint32_t kNull = 0xFFFFFFFFu;
    struct Triple {
        std::uint32_t sec;
        std::uint32_t city;
        std::uint32_t type;

        bool operator==(const Triple&) const = default;
    };
    std::uint32_t field(const std::optional<std::string_view>& text);
    std::optional<std::string_view> text(std::uint32_t field) const;

    StringPool m_strings;
    std::vector<Triple> m_triples;
    IdIndex m_index;
};

} // namespace tarvel::core
