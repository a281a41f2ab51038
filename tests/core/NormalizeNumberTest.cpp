// The key rule for input lines.
#include "core/key/NormalizeNumber.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;
using tarvel::core::NormalizeNumber;
using tarvel::core::prefixOf;

TEST(NormalizeNumber, TurnsInputLinesIntoKeys)
{
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"13800138000", "13800138000"},   // an 11-digit number is its own key
        {"8613800138000", "13800138000"}, // country code
        {"+8613800138000", "13800138000"},
        {"+86 13800138000", "13800138000"},
        {"86 13800138000", "13800138000"},
        {"138", "13800000000"},             // short: padded with zeros
        {"13a", "13a00000000"},             // letters are not rejected
        {"1380013800012", "1380013800012"}, // longer keys keep their length
        {"13", ""},                         // under three bytes
        {"abc", ""},                        // no "1": one byte is left, too short
        {"", ""},
        {"  1", ""},  // "1" alone after the blanks
        {"xx12", ""}, // "12" after the cut is too short
        {"xx123", "12300000000"},
        {"\xD6\xD0 13800138000", "13800138000"}, // GBK text before the number
        {"23800138000", "13800000000"},          // cut to its first "1", then padded
        {"2345678", ""},                         // no "1": shrinks to its last byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NormalizeNumber(c.line), c.key);
    }
}

TEST(NormalizeNumber, AKeyEndsBeforeAControlCharacter)
{
    const struct {
        std::string line;
        std::string key;
    } cases[] = {
        {"13800138000\0tail"s, "13800138000"},  // NUL: the number is kept
        {"13800138000\x1b[0m"s, "13800138000"}, // a terminal's colour code after it
        {"\x1b[0m13800138000"s, "13800138000"}, // and before it: not in the key anyway
        {"13800138000\x01\x02"s, "13800138000"},
        {"13800138000\x7f"s, "13800138000"}, // DEL
        {"13800138000\x0b\x0c\x1f"s, "13800138000"},
        {"138\0"
         "00138000"s,
         "13800000000"}, // what stands before it is the key
        {"1\x1b"
         "3800138000"s,
         ""}, // too short once cut
        {"\0\x01\x02"s, ""},
        {"138 0013 8000\x1b[K"s, "13800138000"}, // a grouped number, cut first
        {"+86 186-0797-2307\0"s, "18607972307"},
        {"13800138000\tZhang San"s, "13800138000\tZhang San"}, // a tab stays in the key
        {"13800138000\tZhang\0San"s, "13800138000\tZhang"},
        {"139-1234-5678\t\x1b"s, "13912345678"},
        {"\xD6\xD0\x01 13800138000\x02"s, "13800138000"}, // GBK and control bytes before it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(NormalizeNumber(c.line), c.key);
    }
}

TEST(NormalizeNumber, AGroupedNumberKeepsWhatFollowsIt)
{
    // The 11 digits, then the line from the byte after the last group, as a number written
    // without groups keeps it; only spaces and tabs after it are dropped. A number that does not
    // stand clear at its end (a digit, its separator or a decimal point before a digit) is no
    // number, and the line stays as it is.
    const struct {
        std::string line;
        std::string key;
    } cases[] = {
        {"138 0013 8000\t\xD5\xC5\xC8\xFD", "13800138000\t\xD5\xC5\xC8\xFD"},
        {"138 0013 8000 Zhang San", "13800138000 Zhang San"},
        {"138-0013-8000,", "13800138000,"},
        {"138.0013.8000;x", "13800138000;x"},
        {"+86 (138) 0013 8000 Zhang", "13800138000 Zhang"},
        {"138 0013 8000\tZhang\x1b[0m", "13800138000\tZhang"},
        {"138 0013 8000 \t ", "13800138000"},
        {"138 0013 8000 5", "138 0013 8000 5"},
        {"138-0013-8000-5", "138-0013-8000-5"},
        {"138 0013 8000.00 yuan", "138 0013 8000.00 yuan"},
        {"138.0013.8000.5", "138.0013.8000.5"},
        {"(138) 0013 80005", "138) 0013 80005"},
        // Brackets only around the first group, followed by one space, the groups parted by
        // spaces.
        {"(138)0013 8000", "138)0013 8000"},
        {"(138) 0013-8000", "138) 0013-8000"},
        {"(1380) 013 8000", "1380) 013 8000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(NormalizeNumber(c.line), c.key);
    }
}

TEST(NormalizeNumber, ThePrefixIsTheFirstSevenBytes)
{
    EXPECT_EQ(prefixOf("13800138000"), "1380013");
    EXPECT_EQ(prefixOf("1380013800012"), "1380013");
}
