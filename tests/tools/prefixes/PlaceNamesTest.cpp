// The naming rule that brings a file's places to the table's names, and the carrier names of
// the card types.
#include "tools/prefixes/PlaceNames.h"
#include "tools/prefixes/CarrierNames.h"

#include <gtest/gtest.h>

using namespace tarvel::tools::prefixes;

namespace {

// Names a small table already holds, in the generator's convention.
const std::vector<std::pair<std::string, std::string>> kKnown = {
    {"山东省", "济南市"},
    {"山东省", "青岛市"},
    {"北京市", "北京市"},
    {"吉林省", "延边朝鲜族自治州"},
    {"贵州省", "毕节地区"},
    {"内蒙古", "兴安盟"},
    {"湖北省", "神农架林区"},
    {"新疆", "伊犁哈萨克自治州"},
    {"广东", " "}, // a web answer
    // Two table cities that both begin with the file's name: neither is taken.
    {"河北省", "张家口市"},
    {"河北省", "张家口地区"},
};

} // namespace

TEST(PlaceNames, FileNamesBecomeTheTablesNames)
{
    const PlaceNames names(kKnown);
    const struct {
        const char* province;
        const char* city;
        const char* tableProvince;
        const char* tableCity;
    } cases[] = {
        // Provinces gain 省; a city the table has as name plus 市 is that city.
        {"山东", "济南", "山东省", "济南市"},
        {"山东省", "济南市", "山东省", "济南市"},
        {" 山东 ", "青岛 ", "山东省", "青岛市"},
        // A city the table does not know gets 市 unless it names its division already.
        {"山东", "日照", "山东省", "日照市"},
        {"云南", "大理州", "云南省", "大理州"},
        {"湖北", "仙桃市", "湖北省", "仙桃市"},
        // Municipalities are province and city at once, with 市.
        {"北京", "北京", "北京市", "北京市"},
        {"重庆市", "重庆", "重庆市", "重庆市"},
        {"上海", "", "上海市", "上海市"},
        {"天津", "天津市", "天津市", "天津市"},
        // Autonomous regions keep their short names, also when written long.
        {"内蒙古", "兴安", "内蒙古", "兴安盟"},
        {"内蒙古自治区", "呼和浩特", "内蒙古", "呼和浩特市"},
        {"广西壮族自治区", "南宁", "广西", "南宁市"},
        {"新疆", "伊犁", "新疆", "伊犁哈萨克自治州"},
        // Longer table names: autonomous prefecture, prefecture, forest district; the file's
        // newer 市 name of a place the table still calls 地区 is that place.
        {"吉林", "延边", "吉林省", "延边朝鲜族自治州"},
        {"贵州", "毕节", "贵州省", "毕节地区"},
        {"贵州", "毕节市", "贵州省", "毕节地区"},
        {"湖北", "神农架", "湖北省", "神农架林区"},
        // A table city in another province is not taken.
        {"辽宁", "延边", "辽宁省", "延边市"},
        // Two candidates: the rule's own name, not a guess.
        {"河北", "张家口", "河北省", "张家口市"},
        // Not a province of the list: as written.
        {"香港", "", "香港", ""},
        {"广东", "", "广东省", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.province) + "/" + c.city);
        const std::string province = names.province(c.province);
        EXPECT_EQ(province, c.tableProvince);
        EXPECT_EQ(names.city(province, c.city), c.tableCity);
    }
}

TEST(CarrierNames, CardTypesAndTheirSpellings)
{
    const char* const expected[] = {"中国移动",           "中国联通",           "中国电信", "中国电信虚拟运营商",
                                    "中国联通虚拟运营商", "中国移动虚拟运营商", "中国广电", "中国广电虚拟运营商"};
    for (int type = 1; type <= 8; ++type) {
        EXPECT_EQ(carrierName(type), expected[type - 1]);
        EXPECT_EQ(carrierType(expected[type - 1]), type);
        EXPECT_EQ(carrierType(std::to_string(type)), type);
    }
    EXPECT_EQ(carrierName(0), "");
    EXPECT_EQ(carrierName(9), "");
    const struct {
        const char* text;
        int type;
    } spellings[] = {{"移动", 1},       {"联通", 2},
                     {"电信", 3},       {"电信虚拟运营商", 4},
                     {"联通虚拟", 5},   {"中国移动虚拟", 6},
                     {"广电", 7},       {"广电虚拟运营商", 8},
                     {"0", 0},          {"9", 0},
                     {"", 0},           {"中国", 0},
                     {"虚拟运营商", 0}, {"移动联通", 0},
                     {"10", 0}};
    for (const auto& s : spellings) {
        EXPECT_EQ(carrierType(s.text), s.type) << s.text;
    }
}
