// The (Sec, City, Type) texts of table records, each distinct triple stored once and named by
// a number, so the merge compares and groups places as integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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

class TextPool {
public:
    std::uint32_t intern(const TableTexts& texts);
    const TableTexts& at(std::uint32_t id) const { return m_texts[id]; }
    std::size_t size() const { return m_texts.size(); }

private:
    std::vector<TableTexts> m_texts;
    std::unordered_map<std::string, std::uint32_t> m_ids;
};

} // namespace tarvel::core
