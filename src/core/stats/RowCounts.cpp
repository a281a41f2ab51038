// The counting rule. Names are looked up without a copy of the row's text; a group's names are
// sorted once, when the counts are taken.
#include "RowCounts.h"

#include "core/text/CompareText.h"
#include "platform/text/Gbk.h"

#include <algorithm>

namespace tarvel::core {
namespace {

// An empty text counts as blank too, since all_of holds on no bytes, so it is counted under
// unknownName().
bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view countedName(std::string_view text)
{
    return isBlank(text) ? std::string_view(unknownName()) : text;
}

// The std::less<> maps are searched with the view itself; a string is built only when the name is
// new, and the returned reference stays valid because map nodes never move.
template <typename Map> auto& entry(Map& map, std::string_view name)
{
    auto found = map.find(name);
    if (found == map.end()) {
        found = map.emplace(std::string(name), typename Map::mapped_type{}).first;
    }
    return found->second;
}

bool before(const CountedName& a, const CountedName& b)
{
    // Rows falling, then the list's text order, then bytes, so names compareText takes as equal
    // still get one fixed order for std::sort.
    if (a.rows != b.rows) {
        return a.rows > b.rows;
    }
    const int order = compareText(a.name, b.name);
    return order != 0 ? order < 0 : a.name < b.name;
}

std::vector<CountedName> ordered(const std::map<std::string, std::uint64_t, std::less<>>& tally)
{
    std::vector<CountedName> names;
    names.reserve(tally.size());
    for (const auto& [name, rows] : tally) {
        names.push_back({name, rows});
    }
    std::sort(names.begin(), names.end(), before);
    return names;
}

} // namespace

const std::string& unknownName()
{
    static const std::string name = platform::gbk::fromUtf8("未知");
    return name;
}

void RowCounter::add(std::string_view sec, std::string_view city, std::string_view type, std::uint64_t rows)
{
    // Zero rows would create entries counted as zero, so nothing is added.
    if (rows == 0) {
        return;
    }
    const std::string_view province = countedName(sec);
    m_total += rows;
    entry(m_types, countedName(type)) += rows;
    entry(m_provinces, province) += rows;
    entry(entry(m_cities, province), countedName(city)) += rows;
}

RowCounts RowCounter::counts() const
{
    RowCounts counts;
    counts.total = m_total;
    counts.types = ordered(m_types);
    counts.provinces = ordered(m_provinces);
    for (const CountedName& province : counts.provinces) {
        // find always succeeds: add puts every province into m_provinces and m_cities together.
        counts.cities.push_back({province.name, ordered(m_cities.find(province.name)->second)});
    }
    return counts;
}

RowCounts countRows(const std::vector<CountedRow>& rows)
{
    RowCounter counter;
    for (const CountedRow& row : rows) {
        counter.add(row.sec, row.city, row.type);
    }
    return counter.counts();
}

std::string sharePercent(std::uint64_t rows, std::uint64_t total)
{
    if (total == 0) {
        return "0.0";
    }
    // Tenths of a per cent, rounded half up.
    const std::uint64_t tenths = (rows * 2000 + total) / (total * 2);
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
}

} // namespace tarvel::core
