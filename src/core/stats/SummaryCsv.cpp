// The summary file's lines, written with the export's field rule.
#include "SummaryCsv.h"

#include "core/csv/CsvRules.h"
#include "core/text/CompareText.h"
#include "platform/text/Gbk.h"

#include <algorithm>
#include <vector>

namespace tarvel::core {
namespace {

void appendLine(std::string& out, const std::string& group, std::string_view province, const CountedName& counted,
                std::uint64_t total)
{
    out += csvField(group, nullptr);
    out += ',';
    out += csvField(province, nullptr);
    out += ',';
    out += csvField(counted.name, nullptr);
    out += ',';
    out += csvField(std::to_string(counted.rows), nullptr);
    out += ',';
    out += csvField(sharePercent(counted.rows, total), nullptr);
    out += kCsvLineEnd;
}

// Names the list's comparison takes as equal keep one order: by their bytes.
int compareNames(std::string_view a, std::string_view b)
{
    const int order = compareText(a, b);
    return order != 0 ? order : a.compare(b);
}

struct CityLine {
    std::string_view province;
    const CountedName* city;
};

// The 市 group is one list, as the other two: by rows falling, then by the city's name, then by
// its province's.
bool before(const CityLine& a, const CityLine& b)
{
    if (a.city->rows != b.city->rows) {
        return a.city->rows > b.city->rows;
    }
    const int order = compareNames(a.city->name, b.city->name);
    return order != 0 ? order < 0 : compareNames(a.province, b.province) < 0;
}

} // namespace

std::string summaryCsv(const RowCounts& counts)
{
    using platform::gbk::fromUtf8;
    std::string out =
        csvHeaderLine({fromUtf8("分组"), fromUtf8("省"), fromUtf8("名称"), fromUtf8("个数"), fromUtf8("占比")});
    out += kCsvLineEnd;
    const std::string typeGroup = fromUtf8("类型");
    for (const CountedName& type : counts.types) {
        appendLine(out, typeGroup, {}, type, counts.total);
    }
    const std::string provinceGroup = fromUtf8("省");
    for (const CountedName& province : counts.provinces) {
        appendLine(out, provinceGroup, {}, province, counts.total);
    }
    const std::string cityGroup = fromUtf8("市");
    std::vector<CityLine> cities;
    for (const ProvinceCities& province : counts.cities) {
        for (const CountedName& city : province.cities) {
            cities.push_back({province.province, &city});
        }
    }
    std::sort(cities.begin(), cities.end(), before);
    for (const CityLine& line : cities) {
        appendLine(out, cityGroup, line.province, *line.city, counts.total);
    }
    return out;
}

} // namespace tarvel::core
