// The counts of the result list's rows: how many rows each carrier (type), each province and
// each city within its province has, in the order the statistics show them. Rows are counted,
// not numbers: a key with two records counts twice, as the list shows it. Texts are GBK.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::core {

// One name of a group and the rows it has.
struct CountedName {
    std::string name; // GBK; unknownName() for a text that is empty or only blanks
    std::uint64_t rows = 0;

    bool operator==(const CountedName&) const = default;
};

// The cities of one province.
struct ProvinceCities {
    std::string province;
    std::vector<CountedName> cities;

    bool operator==(const ProvinceCities&) const = default;
};

// Each group by rows falling, then by name as the result list sorts texts (then by its bytes,
// so that names the comparison takes as equal keep one order); the cities province by province
// in the order of provinces.
struct RowCounts {
    std::uint64_t total = 0;
    std::vector<CountedName> types;
    std::vector<CountedName> provinces;
    std::vector<ProvinceCities> cities;
};

// "未知" (GBK): the name of an empty text or one of blanks only, such as a web row's city " ".
const std::string& unknownName();

// Counts rows one by one, or several rows of the same texts at once.
class RowCounter {
public:
    void add(std::string_view sec, std::string_view city, std::string_view type, std::uint64_t rows = 1);
    RowCounts counts() const;

private:
    using Tally = std::map<std::string, std::uint64_t, std::less<>>;
    std::uint64_t m_total = 0;
    Tally m_types;
    Tally m_provinces;
    std::map<std::string, Tally, std::less<>> m_cities; // by province
};

// One row as the result list holds it: its province, city and type (a sub-text that has not
// arrived is empty).
struct CountedRow {
    std::string_view sec;
    std::string_view city;
    std::string_view type;
};

RowCounts countRows(const std::vector<CountedRow>& rows);

// rows as a share of total in per cent with one decimal, rounded half up: "33.3"; "0.0" when
// total is 0.
std::string sharePercent(std::uint64_t rows, std::uint64_t total);

} // namespace tarvel::core
