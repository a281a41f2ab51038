// The CSV text rules without a window: comma removal, quoting, the header and data lines,
// and the finishing message's lines.
#include "export/CsvRules.h"

#include "export/FinishingMessage.h"
#include "platform/Gbk.h"
#include "platform/ListModel.h"
#include "platform/Maker.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarvel;
using exporting::AddQuotes;
using exporting::RemoveText;
using platform::gbk::fromUtf8;

TEST(CsvRules, RemoveTextDeletesEveryOccurrence)
{
    const struct {
        const char* pattern;
        const char* text;
        const char* expected;
    } cases[] = {
        {",", "", ""},
        {",", "abc", "abc"},
        {",", ",", ""},
        {",", ",a,,b,", "ab"},
        {",", "广,东,,省", "广东省"},
        // A deletion that joins a new occurrence: searching again from the start removes it.
        {"ab", "aabb", ""},
        {"", "a,b", "a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        // Pattern and text both go through fromUtf8, so the removal works on GBK bytes. "广,东,,省"
        // loses its three commas and keeps each character's bytes.
        EXPECT_EQ(RemoveText(fromUtf8(c.pattern), fromUtf8(c.text)), fromUtf8(c.expected));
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
        // An empty text still gives two quote marks. Each inner quote is doubled, so "\"" gives
        // four.
        EXPECT_EQ(AddQuotes(c.text), c.expected);
    }
}

TEST(CsvRules, DataLineHasTheCaptionAndEverySubTextAsFields)
{
    const struct {
        platform::ListItem row;
        std::string expected;
    } cases[] = {
        {{"13800138000", {}}, "\"13800138000\","},
        {{"13800138000", {"a"}}, "\"13800138000\",\"a\""},
        {{"13800138000", {fromUtf8("广,东"), "\" ", "", "x,y"}},
         "\"13800138000\",\"" + fromUtf8("广东") + "\",\"\"\" \",\"\",\"xy\""},
        {{"1,2", {"3"}}, "\"12\",\"3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The caption and each sub text lose their commas, have inner quotes doubled and are
        // quoted. With no sub texts, the line ends in a comma after the caption.
        EXPECT_EQ(exporting::csvDataLine(c.row.caption, c.row.subItems), c.expected);
    }
}

TEST(CsvRules, HeaderLineJoinsTheCaptionsAsTheyAre)
{
    // An empty list gives an empty line.
    EXPECT_EQ(exporting::csvHeaderLine({}), "");
    EXPECT_EQ(exporting::csvHeaderLine({fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")}),
              fromUtf8("手机,省,市,类型"));
    // Captions are neither quoted nor stripped of commas: "a,b" stays as it is.
    EXPECT_EQ(exporting::csvHeaderLine({"a,b", "\"c\""}), "a,b,\"c\"");
}

TEST(CsvRules, FinishingMessageHasFourLinesNamingTheMakersProductAndSite)
{
    const std::string message = exporting::finishingMessage();
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop splits on '\n', and the text after the last one is pushed afterwards. A trailing
    // newline would therefore make a fifth, empty line and fail the count of four.
    for (size_t lf = message.find('\n'); lf != std::string::npos; lf = message.find('\n', start)) {
        lines.push_back(message.substr(start, lf - start));
        start = lf + 1;
    }
    lines.push_back(message.substr(start));

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], fromUtf8("转换结束!"));
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_FALSE(lines[i].empty());
        EXPECT_EQ(lines[i][0], ' ');
        EXPECT_NE(lines[i].substr(0, 2), "  ");
    }
    EXPECT_NE(lines[1].find(fromUtf8("《") + fromUtf8(platform::maker::kProductName) + fromUtf8("》")),
              std::string::npos);
    EXPECT_EQ(lines[2].back(), '!');
    EXPECT_EQ(lines[3], " " + fromUtf8(platform::maker::kSiteLabel) + platform::maker::kSiteUrl);
    // Lines end in a bare '\n', with no '\r'.
    EXPECT_EQ(message.find('\r'), std::string::npos);
}
