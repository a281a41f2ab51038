// The key rule for input lines.
#include "core/NormalizeNumber.h"

#include <gtest/gtest.h>

using tarvel::core::NormalizeNumber;
using tarvel::core::prefixOf;

TEST(NormalizeNumber, TurnsInputLinesIntoKeys)
{
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"13800138000", "13800138000"},      // an 11-digit number is its own key
        {"8613800138000", "13800138000"},    // country code
        {"+8613800138000", "13800138000"},
        {"+86 13800138000", "13800138000"},
        {"86 13800138000", "13800138000"},
        {"138", "13800000000"},              // short: padded with zeros
        {"13a", "13a00000000"},              // letters are not rejected
        {"1380013800012", "1380013800012"},  // longer keys keep their length
        {"13", ""},                          // under three bytes
        {"abc", ""},                         // no "1": one byte is left, too short
        {"", ""},
        {"  1", ""},                         // "1" alone after the blanks
        {"xx12", ""},                        // "12" after the cut is too short
        {"xx123", "12300000000"},
        {"\xD6\xD0 13800138000", "13800138000"}, // GBK text before the number
        {"23800138000", "13800000000"},      // cut to its first "1", then padded
        {"2345678", ""},                     // no "1": shrinks to its last byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NormalizeNumber(c.line), c.key);
    }
}

TEST(NormalizeNumber, ThePrefixIsTheFirstSevenBytes)
{
    EXPECT_EQ(prefixOf("13800138000"), "1380013");
    EXPECT_EQ(prefixOf("1380013800012"), "1380013");
}
