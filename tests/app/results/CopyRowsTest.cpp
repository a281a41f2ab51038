// The result list as tab-separated text for the clipboard.
#include "app/results/CopyRows.h"

#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

using namespace tarvel;
using platform::gbk::fromUtf8;

TEST(CopyRows, OneRowGivesOneCellPerColumn)
{
    const struct {
        platform::ListItem row;
        std::string expected;
    } cases[] = {
        {{"13800138000", {fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")}},
         "13800138000\t" + fromUtf8("北京市") + "\t" + fromUtf8("北京市") + "\t" + fromUtf8("中国移动") + "\n"},
        // Sub-texts not yet arrived are empty cells, so the columns stay in place.
        {{"13800138000", {}}, "13800138000\t\t\t\n"},
        {{"13800138000", {"a"}}, "13800138000\ta\t\t\n"},
        // A tab or a line end inside a text would shift the cells after it.
        {{"1\t2", {"a\tb", "c\r\nd", "e\n"}}, "1 2\ta b\tc  d\te \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(results::rowAsTabText(c.row, 4), c.expected);
    }
}

TEST(CopyRows, AllRowsFollowTheHeaderLine)
{
    const std::vector<std::string> headers{fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")};
    EXPECT_EQ(results::rowsAsTabText(headers, {}), fromUtf8("手机\t省\t市\t类型\n"));
    EXPECT_EQ(results::rowsAsTabText(headers, {{"13800138000", {"p", "c", "t"}}, {"13900000000", {"q"}}}),
              fromUtf8("手机\t省\t市\t类型\n") + "13800138000\tp\tc\tt\n13900000000\tq\t\t\n");
}
