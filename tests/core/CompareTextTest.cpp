// The list's text comparison: bytes as unsigned values, ASCII case folded, prefixes first.
#include "core/text/CompareText.h"

#include <gtest/gtest.h>

using tarvel::core::compareText;

TEST(CompareText, OrdersAsTheListExpects)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"13800138000", "13800138000", 0},
        {"13800138000", "13900000000", -1},
        {"1380013800", "13800138000", -1}, // a beginning sorts first
        {"13800138000", "138001380001", -1},
        {"", "1", -1},
        {"", "", 0},
        {"abc", "ABC", 0}, // ASCII letters fold
        {"abc", "ABD", -1},
        {"a", "_", -1},                              // 'a' turns into 'A' (65), which is below '_' (95)
        {"\xB9\xE3\xB6\xAB", "\xB1\xB1\xBE\xA9", 1}, // GBK bytes compare unsigned: 0xB9 > 0xB1
        {"\xB1", "z", 1},                            // a GBK lead byte is above every ASCII byte
        {"\xE0", "\xC0", 1},                         // non-ASCII bytes are not case-folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = compareText(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        EXPECT_EQ(-((r > 0) - (r < 0)), (compareText(c.b, c.a) > 0) - (compareText(c.b, c.a) < 0));
    }
}

TEST(CompareText, DifferenceIsTheFirstDifferingBytePairOrTheLengths)
{
    EXPECT_EQ(compareText("abc", "abd"), 'C' - 'D');
    EXPECT_EQ(compareText("ab", "abcd"), -2);
    EXPECT_EQ(compareText("\xFF", "\x01"), 0xFF - 0x01);
}
