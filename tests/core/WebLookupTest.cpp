// The web lookup's rules: reading the page as text, the cut by markers and offsets, the
// search address and the page file's name.
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"
#include "support/HostileAnswers.h"
#include "support/HostilePages.h"

#include <gtest/gtest.h>

using namespace tarvel;
using core::cutAnswer;
using core::pageText;
using platform::gbk::fromUtf8;

namespace {

// A page as the search service lays it out: the location after "来自", two bytes, five more
// bytes, the location, "<" and "/nobr>", then "号码归属地".
std::string page(const std::string& location, const std::string& head = "<html><body>0123456789")
{
    // The default head is 22 bytes, so the source marker starts well past byte 10; the cases below
    // that must break that rule build their text by hand instead of calling page().
    return head + fromUtf8("来自") + "ab" + "<b>:1" + location + "</nobr>" + fromUtf8("号码归属地") + "</body>";
}

} // namespace

TEST(CutAnswer, TakesTheLocationByMarkersAndOffsets)
{
    // The expected answer is in GBK bytes, as cutAnswer returns the page's own bytes. The "&nbsp;"
    // cases expect this same text because the entity is dropped before any offset is counted.
    const std::string jiangsu = fromUtf8("江苏-中国移动");
    // Each case names itself for the trace. An empty optional means cutAnswer must refuse the
    // text, whether a marker is missing, the markers come in the wrong order, or the source marker
    // has fewer than ten bytes before it.
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> answer;
    } cases[] = {
        {"well formed", page(jiangsu), jiangsu},
        {"&nbsp; removed before the offsets", page(fromUtf8("江苏&nbsp;-&nbsp;中国移动")), jiangsu},
        {"&nbsp; inside the skipped bytes",
         "0123456789" + fromUtf8("来自") + "ab&nbsp;<b>:1" + jiangsu + "</nobr>" + fromUtf8("号码归属地"), jiangsu},
        {"place marker before the source marker", "0123456789x" + fromUtf8("号码归属地") + page(jiangsu, ""),
         std::nullopt},
        {"no place marker", "0123456789" + fromUtf8("来自") + "ab<b>:1" + jiangsu + "</nobr>", std::nullopt},
        {"place marker within the first ten bytes", "01" + fromUtf8("号码归属地") + fromUtf8("来自") + jiangsu,
         std::nullopt},
        {"source marker at the very start", fromUtf8("来自") + "ab<b>:1" + jiangsu + "</nobr>" + fromUtf8("号码归属地"),
         std::nullopt},
        {"no closing tag", "0123456789" + fromUtf8("来自") + "ab<b>:1" + jiangsu + fromUtf8("号码归属地"),
         std::nullopt},
        {"two dashes", page(fromUtf8("江苏-中国-移动")), fromUtf8("江苏-中国-移动")},
        {"empty page", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing optionals directly tells a refused page from an answer that is merely
        // different.
        EXPECT_EQ(cutAnswer(c.text), c.answer);
    }
}

TEST(CutAnswer, AnAnswerThatSaysNothingIsNoAnswer)
{
    // The location alone goes into page(). Any mix of blanks, dashes and "&nbsp;" gives no answer,
    // while a single other character on either side of the dash is enough to count as one.
    const struct {
        std::string location;
        bool answers;
    } cases[] = {
        {"", false},
        {"-", false},
        {" ", false},
        {"   -  ", false},
        {" -", false},
        {"&nbsp;-&nbsp;", false},
        {"--", true}, // the type is "-"
        {"x-", true},
        {"-x", true},
        {" x ", true},
        {fromUtf8("江苏-"), true},
        {fromUtf8("-中国电信"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.location + "]");
        // Only the presence of an answer is checked here; its text is covered by the case table
        // above.
        EXPECT_EQ(cutAnswer(page(c.location)).has_value(), c.answers);
    }
}

TEST(CutAnswer, CountsBytesNotCharacters)
{
    // The five skipped bytes end inside a Chinese character: the answer starts with that
    // character's second half.
    const std::string jiangsu = fromUtf8("江苏");
    // "ab" and "12" are four bytes, so the fifth skipped byte is the first byte of jiangsu. With
    // two GBK bytes per Chinese character, bytes 0 to 2 are the first character and the first half
    // of the second, so the answer begins at jiangsu's byte 3.
    const std::string text =
        "0123456789" + fromUtf8("来自") + "ab" + "12" + jiangsu + "-x</nobr>" + fromUtf8("号码归属地");
    EXPECT_EQ(cutAnswer(text), jiangsu.substr(3) + "-x");
}

TEST(CutAnswer, GivesNoAnswerWhereTheTableMustNotTakeIt)
{
    // The shared cases give raw page bytes and a Content-Type. They go through pageText first, as
    // a fetched page would.
    for (const testsupport::AnswerCase& c : testsupport::answerCases()) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> answer = cutAnswer(pageText(c.page, c.contentType));
        if (c.answer) {
            // An expected answer is held as a province and a type, and cutAnswer joins them with
            // one dash.
            EXPECT_EQ(answer, c.answer->first + "-" + c.answer->second);
        } else {
            EXPECT_EQ(answer, std::nullopt);
        }
    }
}

TEST(CutAnswer, TheTableRuleCountsTheProvinceAndTheTypeApart)
{
    // fitsTheTable splits at the first dash and bounds each side at 255 bytes. For example, 100 +
    // "-" + 154 makes a 255-byte type and fits, while 155 makes 256 and does not. Without a dash
    // the whole text is the bound's subject. Bytes 0x80 and 0xFF pass; NUL and 0x1F fail.
    const struct {
        std::string answer;
        bool fits;
    } cases[] = {
        {"", true},
        {"-", true},
        {std::string(255, 'p') + "-" + std::string(255, 't'), true},
        {std::string(255, 'p') + "-" + std::string(100, 't') + "-" + std::string(154, 't'), true},
        {std::string(255, 'p') + "-" + std::string(100, 't') + "-" + std::string(155, 't'), false},
        {std::string(255, 't'), true},
        {std::string(256, 't'), false},
        {std::string(256, 'p') + "-", false},
        {"a b~" + std::string("\x80\xFF"), true},
        {std::string("a\0b", 3), false},
        {"a\x1f", false},
    };
    for (const auto& c : cases) {
        // The size is traced instead of the text, since some answers are hundreds of bytes or hold
        // a NUL.
        SCOPED_TRACE(c.answer.size());
        EXPECT_EQ(core::fitsTheTable(c.answer), c.fits);
    }
}

TEST(PageText, ReadsLinesAndJoinsThemWithCrLf)
{
    // Each of "\n", "\r" and "\r\n" ends a line, so "\n\r" is two line ends. Every line, the last
    // included, is closed with CRLF. A NUL drops the rest of its line. Empty input stays empty,
    // with no lone CRLF.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"a\rb\r\n", "a\r\nb\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {std::string("ab\0cd\n", 6), "ab\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(pageText(c.bytes, ""), c.text);
    }
}

TEST(PageText, ConvertsPagesDeclaredUtf8)
{
    // The literals are UTF-8, and the meta tag alone is enough for pageText to convert them into
    // the GBK the cut expects.
    const std::string utf8Body = "<meta charset=\"UTF-8\">\n"
                                 "0123456789来自ab<b>:1江苏-中国移动</nobr>号码归属地";
    const std::string expected = fromUtf8("江苏-中国移动");
    EXPECT_EQ(cutAnswer(pageText(utf8Body, "")), expected);
    const std::string bare = "0123456789来自ab<b>:1江苏-中国移动</nobr>号码归属地";
    // The same bytes with no meta tag are converted because of the header's charset alone.
    EXPECT_EQ(cutAnswer(pageText(bare, "text/html; charset=utf-8")), expected);
    // The header's charset decides over the meta tag; an undeclared page is taken as GBK.
    const std::string gbk = page(expected);
    // GBK bytes under a GBK header, or under a header with no charset and no meta tag, pass
    // through unchanged.
    EXPECT_EQ(cutAnswer(pageText(gbk, "text/html; charset=GBK")), expected);
    EXPECT_EQ(cutAnswer(pageText(gbk, "text/html")), expected);
}

TEST(PageText, TakesAC1ControlOfAUtf8PageAsOneControlByte)
{
    // One byte, as the '?' of any other character GBK lacks: the cut's offsets stay, and a
    // C1 control the cut skips leaves the answer as it was.
    const std::string answer = fromUtf8("江苏-中国移动");
    const std::string utf8 = "text/html; charset=utf-8";
    // Each two-byte C1 control becomes the single byte 0x1A. The no-break space U+00A0 becomes
    // '?'. Either way two bytes shrink to one.
    EXPECT_EQ(pageText("a\xC2\x80"
                       "b\xC2\x9F"
                       "c\xC2\xA0"
                       "d",
                       utf8),
              "a\x1A"
              "b\x1A"
              "c?d\r\n");
    // One control sits before the source marker and one among the five skipped bytes. "<b>:" plus
    // one byte still fill exactly five bytes, so the cut lands on the location.
    EXPECT_EQ(cutAnswer(pageText("0123456789\xC2\x9B"
                                 "来自ab<b>:\xC2\x85"
                                 "江苏-中国移动</nobr>号码归属地",
                                 utf8)),
              answer);
    // The same bytes on a GBK page are two bytes of a character, left as they are.
    EXPECT_EQ(pageText("a\xC2\x80"
                       "b",
                       "text/html"),
              "a\xC2\x80"
              "b\r\n");
}

TEST(PageText, FindsTheDeclaredCharsetWherePagesPutIt)
{
    // html is a header with a type but no charset, so any decision is left to the meta tag.
    const std::string html = "text/html";
    // The tag must be inside the first 16384 bytes: 16384 - 20 blanks plus the 20-byte "<meta
    // charset=utf-8>" ends exactly at byte 16384 and counts. A header with a charset decides even
    // when it has no value. The backtracking heads only have to give the expected answer.
    const struct {
        const char* what;
        std::string head;
        std::string contentType;
        bool utf8;
    } cases[] = {
        {"HTML5 meta", "<html><head><meta charset=\"utf-8\">", "", true},
        {"http-equiv meta", "<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>", html, true},
        {"blanks and a quote", "<META Charset = ' Utf8'>", "", true},
        {"several attributes before it", "<meta name=x content=y\n  charset=utf-8>", "", true},
        {"tag spelled on from <meta", "<metadata charset=utf-8>", "", true},
        {"second meta tag", "<meta name=a><meta charset=utf-8>", "", true},
        {"gbk meta", "<meta charset=gbk>", "", false},
        {"charset outside a meta tag", "<meta name=a>charset=utf-8", "", false},
        {"charset in the body text", "<p>charset=utf-8</p>", "", false},
        {"no equals sign", "<meta charset utf-8>", "", false},
        {"two quotes", "<meta charset=''utf-8>", "", false},
        {"utf-16", "<meta charset=utf-16>", "", false},
        {"after the first 16 KB", std::string(16384, ' ') + "<meta charset=utf-8>", "", false},
        {"just inside the first 16 KB", std::string(16384 - 20, ' ') + "<meta charset=utf-8>", "", true},
        {"header names UTF-8", "", "text/html; charset=utf-8", true},
        {"header spelled loosely", "", "TEXT/HTML;CHARSET = \"UTF8\"", true},
        {"header decides over the meta tag", "<meta charset=utf-8>", "text/html; charset=GBK", false},
        {"header without a charset leaves it to the meta tag", "<meta charset=utf-8>", html, true},
        {"header charset without a value", "<meta charset=utf-8>", "text/html; charset", false},
        {"backtracking head", testsupport::backtrackingHead(16384, 32), "", false},
        {"backtracking head, one blank per tag", testsupport::backtrackingHead(16384, 1), "", false},
        {"backtracking head, then the tag", testsupport::backtrackingHead(8000, 32) + "<meta charset=utf-8>", "", true},
        {"one tag, then a long run", "<meta" + std::string(16000, ' ') + "charset=" + std::string(300, ' '), "", false},
        {"backtracking header", "", "text/html" + std::string(50000, ';') + "charset=" + std::string(50000, ' '),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core::declaresUtf8(c.head, c.contentType), c.utf8);
    }
}

TEST(PageText, ReadsAPageOfBacktrackingMetaTagsAsGbk)
{
    // Past curl's time limit such a head froze the caller; the page is read as any other.
    const std::string jiangsu = fromUtf8("江苏-中国移动");
    // The answer's page is built behind a head of backtracking meta tags, so the cut must still
    // reach it and read the page as GBK.
    const std::string bytes = page(jiangsu, testsupport::backtrackingHead(16384, 64));
    EXPECT_EQ(cutAnswer(pageText(bytes, "text/html")), jiangsu);
}

TEST(SearchAddress, AsksForThePrefixAloneEncoded)
{
    // The customer's number never leaves: the search is asked for its prefix and "0000",
    // whatever follows the seventh byte.
    const struct {
        const char* key;
        const char* address;
    } cases[] = {
        {"13800138000", "http://h/web?query=13800130000"},
        {"1380013800099", "http://h/web?query=13800130000"},
        {"1380013ab 12", "http://h/web?query=13800130000"},
        {"13a 0+&x0000", "http://h/web?query=13a%200%2B%260000"},
        {"1\xD6\xD0"
         "00000000",
         "http://h/web?query=1%D6%D000000000"},
    };
    // The address is the base plus the first seven bytes of the key and "0000", percent-encoded.
    // For example, "13a 0+&" becomes "13a%200%2B%26" before "0000"; bytes above 0x7F are written
    // as uppercase %XX.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(core::searchAddress("http://h/web?query=", c.key), c.address);
    }
}

TEST(PageFileName, IsMadeOfThePrefixAndStaysInsideTheFolder)
{
    // The name is the folder, the key's first seven bytes, "0000", the third argument padded to
    // two digits and the fourth padded to three. For example, 7 and 45 give "07" and "045". '/',
    // '.' and bytes above 0x7F become '_'.
    EXPECT_EQ(core::pageFileName("/tmp/t/", "13800138000", 7, 45), "/tmp/t/1380013000007045.tmp");
    EXPECT_EQ(core::pageFileName("/tmp/t/", "1380013" + std::string(300, '9'), 7, 45), "/tmp/t/1380013000007045.tmp");
    EXPECT_EQ(core::pageFileName("/tmp/t/", "1/../../x", 59, 999), "/tmp/t/1______000059999.tmp");
    EXPECT_EQ(core::pageFileName("/tmp/t/", "1\xD6\xD0", 0, 0), "/tmp/t/1__000000000.tmp");
    // When another fetch holds the usual name.
    EXPECT_EQ(core::pageFileName("/tmp/t/", "13800138000", 7, 45, 0), "/tmp/t/1380013000007045.tmp");
    // A fifth argument of 0 adds nothing; any other value adds "-" and the number before ".tmp".
    EXPECT_EQ(core::pageFileName("/tmp/t/", "13800138000", 7, 45, 1), "/tmp/t/1380013000007045-1.tmp");
    EXPECT_EQ(core::pageFileName("/tmp/t/", "13800138000", 7, 45, 12), "/tmp/t/1380013000007045-12.tmp");
}

TEST(PageFileName, StaysShortWhateverTheKey)
{
    // A name the system refuses would fail the key's fetch: the name is the prefix's, never the
    // key's, so no key makes it long.
    for (const std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{246}, std::size_t{300},
                                     std::size_t{4096}, std::size_t{1} << 20}) {
        for (const char filler : {'9', '/', '\xD6'}) {
            // The key is exactly length bytes: the prefix's bytes where it is long enough, then
            // filler. Length 3 gives "138" and 0 gives an empty key.
            const std::string key = ("1380013" + std::string(length, filler)).substr(0, length);
            SCOPED_TRACE(testing::Message() << length << " bytes of " << int(filler));
            // 99, 999 and 99 are the widest numbers the earlier cases show, so this gives the
            // longest name checked.
            const std::string name = core::pageFileName("/tmp/t/", key, 99, 999, 99);
            ASSERT_EQ(name.rfind("/tmp/t/", 0), 0u);
            // The name may be at most 200 bytes past the folder's 7 bytes.
            EXPECT_LE(name.size() - 7, 200u) << name;
            // No '/' after the folder means the name cannot reach into another directory.
            EXPECT_EQ(name.find('/', 7), std::string::npos) << name;
        }
    }
}
