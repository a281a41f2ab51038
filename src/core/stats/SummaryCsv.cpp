// The summary file's lines, written with the export's field rule.
#include "SummaryCsv.h"

#include "core/csv/CsvRules.h"
#include "platform/text/Gbk.h"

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
    for (const ProvinceCities& province : counts.cities) {
        for (const CountedName& city : province.cities) {
            appendLine(out, cityGroup, province.province, city, counts.total);
        }
    }
    return out;
}

} // namespace tarvel::core
