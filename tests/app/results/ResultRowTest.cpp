// The rules over one result row: the order by each column, with sub-texts still missing, and
// the duplicate key with its seam.
#include "app/results/ResultRow.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace tarvel;
using platform::ListItem;
using platform::gbk::fromUtf8;

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

TEST(ResultRow, ComparesByTheSortColumn)
{
    const ListItem guangdong{"13800000001", {fromUtf8("广东"), fromUtf8("深圳"), "gsm"}};
    const ListItem beijing{"13800000002", {fromUtf8("北京"), fromUtf8("北京"), "GSM"}};
    const ListItem bare{"13000000000", {}}; // its sub-texts have not arrived yet
    const ListItem provinceOnly{"13900000000", {"z"}};
    const struct {
        const ListItem& a;
        const ListItem& b;
        int column;
        int sign;
    } cases[] = {
        // clang-format off
        {guangdong, beijing, 0, -1},
        {guangdong, beijing, 1, 1}, // GBK bytes: 0xB9 after 0xB1
        {guangdong, beijing, 2, 1},
        {guangdong, beijing, 3, 0}, // ASCII case folds
        {bare, guangdong, 0, -1},
        {bare, guangdong, 1, -1},   // a missing sub-text is empty and goes first
        {bare, bare, 3, 0},
        {provinceOnly, guangdong, 2, -1},
        {provinceOnly, bare, 1, 1},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.caption + " vs " + c.b.caption + " by " + std::to_string(c.column));
        EXPECT_EQ(sign(results::compareRows(c.a, c.b, c.column)), c.sign);
        EXPECT_EQ(sign(results::compareRows(c.b, c.a, c.column)), -c.sign);
    }
}

TEST(ResultRow, KeyAndTextJoinWithoutSeparators)
{
    std::string key;
    std::string text;
    results::duplicateKey({"13800000001", {fromUtf8("广东"), fromUtf8("深圳"), "t"}}, key);
    EXPECT_EQ(key, "13800000001" + fromUtf8("广东"));
    results::duplicateKey({"13800000001", {}}, key);
    EXPECT_EQ(key, "13800000001");

    results::rowText({"13800000001", {fromUtf8("广东"), " ", "t"}}, text);
    EXPECT_EQ(text, "13800000001" + fromUtf8("广东") + " t");
    results::rowText({"13800000001", {"p"}}, text);
    EXPECT_EQ(text, "13800000001p");
}
