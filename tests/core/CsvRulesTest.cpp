// The CSV text rules without a window: comma removal, quoting, the header and data lines.
#include "core/csv/CsvRules.h"

#include "platform/rows/ListItem.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarvel;
using core::AddQuotes;
using core::RemoveText;
using platform::gbk::fromUtf8;

TEST(CsvRules, RemoveTextDeletesEveryOccurrenceAndStepsAfterEach)
{
    const struct {
        const char* pattern;
        const char* text;
        const char* expected;
        int steps; // the caller's step runs once per occurrence deleted (the window yields there)
    } cases[] = {
        {",", "", "", 0},
        {",", "abc", "abc", 0},
        {",", ",", "", 1},
        {",", ",a,,b,", "ab", 4},
        {",", "广,东,,省", "广东省", 3},
        // A deletion that joins a new occurrence: searching again from the start removes it.
        {"ab", "aabb", "", 2},
        {"", "a,b", "a,b", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        int steps = 0;
        EXPECT_EQ(RemoveText(fromUtf8(c.pattern), fromUtf8(c.text), [&steps] { ++steps; }), fromUtf8(c.expected));
        EXPECT_EQ(steps, c.steps);
        // Without a step: the same text.
        EXPECT_EQ(RemoveText(fromUtf8(c.pattern), fromUtf8(c.text), {}), fromUtf8(c.expected));
    }
}

TEST(CsvRules, AddQuotesEnclosesTheRoundTrippedTextAndDoublesInnerQuotes)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", "\"\""},
        {" ", "\" \""},
        {"13800138000", "\"13800138000\""},
        {"\xB1\xB1\xBE\xA9", "\"\xB1\xB1\xBE\xA9\""}, // 北京 stays the same GBK bytes
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        // A lead byte cut off from its trail byte is no GBK text: it comes back as '?'.
        {"ab\xB1", "\"ab?\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddQuotes(c.text), c.expected);
    }
}

TEST(CsvRules, DataLineHasTheCaptionAndEverySubTextAsFields)
{
    const struct {
        platform::ListItem row;
        std::string expected;
        int steps; // commas removed from the caption and the sub-texts
    } cases[] = {
        {{"13800138000", {}}, "\"13800138000\",", 0},
        {{"13800138000", {"a"}}, "\"13800138000\",\"a\"", 0},
        {{"13800138000", {fromUtf8("广,东"), "\" ", "", "x,y"}},
         "\"13800138000\",\"" + fromUtf8("广东") + "\",\"\"\" \",\"\",\"xy\"",
         2},
        {{"1,2", {"3"}}, "\"12\",\"3\"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        int steps = 0;
        EXPECT_EQ(core::csvDataLine(c.row.caption, c.row.subItems, [&steps] { ++steps; }), c.expected);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(CsvRules, HeaderLineJoinsTheCaptionsAsTheyAre)
{
    EXPECT_EQ(core::csvHeaderLine({}), "");
    EXPECT_EQ(core::csvHeaderLine({fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")}),
              fromUtf8("手机,省,市,类型"));
    EXPECT_EQ(core::csvHeaderLine({"a,b", "\"c\""}), "a,b,\"c\"");
}

TEST(CsvRules, AppendedFieldIsTheFieldRuleAppliedInPlace)
{
    // The copy without conversion must give exactly the rule's bytes, whatever the text holds.
    const std::string texts[] = {"",      "13800138000",      "1380013800a",          "13,8",
                                 "\"1\"", fromUtf8("广东省"), std::string("\x81", 1), "a\tb"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string line = "x,";
        core::appendCsvField(line, text);
        EXPECT_EQ(line, "x," + core::csvField(text, {}));
    }
}

TEST(CsvRules, AFieldThatStartsLikeAFormulaKeepsItsTextBehindAnApostrophe)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"=1", "\"'=1\""},
        {",=1", "\"'=1\""}, // the commas go first
        {"+86", "\"'+86\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\"\"\"y\"\")\""},
        {fromUtf8("=北京"), "\"'" + fromUtf8("=北京") + "\""},
        // Ordinary texts are left as they were.
        {"", "\"\""},
        {" ", "\" \""},
        {" =1", "\" =1\""},
        {"a=1", "\"a=1\""},
        {"1-2", "\"1-2\""},
        {"'=1", "\"'=1\""},
        {fromUtf8("中国移动"), "\"" + fromUtf8("中国移动") + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::csvField(c.text, {}), c.expected);
        std::string line = "x,";
        core::appendCsvField(line, c.text);
        EXPECT_EQ(line, "x," + c.expected);
    }
    // The header line is the captions as they are.
    EXPECT_EQ(core::csvHeaderLine({"=1", "-2"}), "=1,-2");
}
