// The counts of the result rows and their CSV file, without a window: unknown texts, one
// carrier, ties, a key with two records, no rows; the share's rounding.
#include "core/stats/RowCounts.h"
#include "core/stats/SummaryCsv.h"

#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

struct Row {
    const char* sec;
    const char* city;
    const char* type;
};

// The CSV of rows (texts in UTF-8), back in UTF-8 with its line ends shown as "|".
std::string csvOf(const std::vector<Row>& rows)
{
    std::vector<std::string> texts;
    for (const Row& row : rows) {
        texts.push_back(fromUtf8(row.sec));
        texts.push_back(fromUtf8(row.city));
        texts.push_back(fromUtf8(row.type));
    }
    std::vector<core::CountedRow> counted;
    for (std::size_t i = 0; i < texts.size(); i += 3) {
        counted.push_back({texts[i], texts[i + 1], texts[i + 2]});
    }
    std::string csv = platform::gbk::toUtf8(core::summaryCsv(core::countRows(counted)));
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at)) {
        csv.replace(at, 2, "|");
    }
    return csv;
}

constexpr const char* kHeader = "分组,省,名称,个数,占比|";

} // namespace

TEST(RowCounts, CountRowsByTypeProvinceAndCityInTheListsOrder)
{
    const struct {
        const char* name;
        std::vector<Row> rows;
        std::string expected; // after the header
    } cases[] = {
        {"no rows", {}, ""},
        {"one carrier only",
         {{"北京市", "北京市", "中国移动"}, {"河北省", "保定市", "中国移动"}, {"北京市", "北京市", "中国移动"}},
         "\"类型\",\"\",\"中国移动\",\"3\",\"100.0\"|"
         "\"省\",\"\",\"北京市\",\"2\",\"66.7\"|\"省\",\"\",\"河北省\",\"1\",\"33.3\"|"
         "\"市\",\"北京市\",\"北京市\",\"2\",\"66.7\"|\"市\",\"河北省\",\"保定市\",\"1\",\"33.3\"|"},
        // A web row's city is one blank; a lookup that failed leaves every text empty; a row whose
        // texts have not arrived has none. All count as 未知, the city under its province's name.
        {"empty and blank texts",
         {{"广东省", " ", "中国联通"}, {"", "", ""}, {"  ", "\t", " "}, {"广东省", "广州市", ""}},
         "\"类型\",\"\",\"未知\",\"3\",\"75.0\"|\"类型\",\"\",\"中国联通\",\"1\",\"25.0\"|"
         "\"省\",\"\",\"广东省\",\"2\",\"50.0\"|\"省\",\"\",\"未知\",\"2\",\"50.0\"|"
         "\"市\",\"未知\",\"未知\",\"2\",\"50.0\"|"
         "\"市\",\"广东省\",\"广州市\",\"1\",\"25.0\"|\"市\",\"广东省\",\"未知\",\"1\",\"25.0\"|"},
        // The cities of all provinces are one list: Beijing's two rows go before the cities of
        // Guangdong, the larger province, and cities of one name go by their provinces.
        {"cities across provinces",
         {{"广东省", "广州市", "中国移动"},
          {"广东省", "深圳市", "中国移动"},
          {"广东省", "未知", "中国移动"},
          {"北京市", "北京市", "中国移动"},
          {"北京市", "北京市", "中国移动"},
          {"河北省", "未知", "中国移动"}},
         "\"类型\",\"\",\"中国移动\",\"6\",\"100.0\"|"
         "\"省\",\"\",\"广东省\",\"3\",\"50.0\"|\"省\",\"\",\"北京市\",\"2\",\"33.3\"|"
         "\"省\",\"\",\"河北省\",\"1\",\"16.7\"|"
         "\"市\",\"北京市\",\"北京市\",\"2\",\"33.3\"|\"市\",\"广东省\",\"广州市\",\"1\",\"16.7\"|"
         "\"市\",\"广东省\",\"深圳市\",\"1\",\"16.7\"|\"市\",\"广东省\",\"未知\",\"1\",\"16.7\"|"
         "\"市\",\"河北省\",\"未知\",\"1\",\"16.7\"|"},
        // Equal counts go by the list's text order: GBK bytes (北 B1B1 before 广 B9E3), ASCII
        // letters folded ("a" before "B", where bytes would put "B" first), and names equal but for
        // their case by their bytes.
        {"ties",
         {{"广东省", "深圳市", "B"},
          {"北京市", "北京市", "a"},
          {"广东省", "广州市", "abc"},
          {"北京市", "北京市", "ABC"}},
         "\"类型\",\"\",\"a\",\"1\",\"25.0\"|\"类型\",\"\",\"ABC\",\"1\",\"25.0\"|"
         "\"类型\",\"\",\"abc\",\"1\",\"25.0\"|\"类型\",\"\",\"B\",\"1\",\"25.0\"|"
         "\"省\",\"\",\"北京市\",\"2\",\"50.0\"|\"省\",\"\",\"广东省\",\"2\",\"50.0\"|"
         "\"市\",\"北京市\",\"北京市\",\"2\",\"50.0\"|"
         "\"市\",\"广东省\",\"广州市\",\"1\",\"25.0\"|\"市\",\"广东省\",\"深圳市\",\"1\",\"25.0\"|"},
        // A key whose prefix has two records gives two rows, and both count. The larger group
        // goes first whatever its name.
        {"two records of one key",
         {{"重庆市", "重庆市", "中国电信"}, {"四川省", "成都市", "中国电信"}, {"四川省", "成都市", "中国移动"}},
         "\"类型\",\"\",\"中国电信\",\"2\",\"66.7\"|\"类型\",\"\",\"中国移动\",\"1\",\"33.3\"|"
         "\"省\",\"\",\"四川省\",\"2\",\"66.7\"|\"省\",\"\",\"重庆市\",\"1\",\"33.3\"|"
         "\"市\",\"四川省\",\"成都市\",\"2\",\"66.7\"|\"市\",\"重庆市\",\"重庆市\",\"1\",\"33.3\"|"},
        // Names from a web page reach the file as the export writes them: commas removed, quotes
        // doubled, a formula kept as text.
        {"names the field rule changes",
         {{"=HYPERLINK(\"x\")", "a,b", "-1"}},
         "\"类型\",\"\",\"'-1\",\"1\",\"100.0\"|\"省\",\"\",\"'=HYPERLINK(\"\"x\"\")\",\"1\",\"100.0\"|"
         "\"市\",\"'=HYPERLINK(\"\"x\"\")\",\"ab\",\"1\",\"100.0\"|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvOf(c.rows), kHeader + c.expected);
    }
}

TEST(RowCounts, RowsAddedAtOnceCountAsRowsAddedOneByOne)
{
    const std::string beijing = fromUtf8("北京市");
    const std::string mobile = fromUtf8("中国移动");
    const std::string unicom = fromUtf8("中国联通");
    core::RowCounter atOnce;
    atOnce.add(beijing, beijing, mobile, 3);
    atOnce.add(beijing, " ", unicom, 2);
    atOnce.add(beijing, beijing, unicom, 0);
    core::RowCounter oneByOne;
    for (int i = 0; i < 2; ++i) {
        oneByOne.add(beijing, "", unicom);
    }
    for (int i = 0; i < 3; ++i) {
        oneByOne.add(beijing, beijing, mobile);
    }
    const core::RowCounts a = atOnce.counts();
    const core::RowCounts b = oneByOne.counts();
    EXPECT_EQ(a.total, 5u);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.types, b.types);
    EXPECT_EQ(a.provinces, b.provinces);
    EXPECT_EQ(a.cities, b.cities);
    EXPECT_EQ(core::summaryCsv(a), core::summaryCsv(b));
}

TEST(RowCounts, ShareIsPerCentWithOneDecimalRoundedHalfUp)
{
    const struct {
        std::uint64_t rows;
        std::uint64_t total;
        const char* share;
    } cases[] = {
        {0, 0, "0.0"},
        {0, 5, "0.0"},
        {5, 5, "100.0"},
        {1, 3, "33.3"},
        {2, 3, "66.7"},
        {1, 16, "6.3"},
        {1, 2000, "0.1"},
        {1, 2001, "0.0"},
        {7, 9, "77.8"},
        {1, 8, "12.5"},
        {999, 1000, "99.9"},
        {19999, 20000, "100.0"},
        {3'000'000'000'000, 9'000'000'000'000, "33.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::sharePercent(c.rows, c.total), c.share) << c.rows << " of " << c.total;
    }
}
