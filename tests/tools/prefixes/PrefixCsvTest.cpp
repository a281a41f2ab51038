// The CSV reader: encodings, the header line, quoting, and the faults it refuses.
#include "tools/prefixes/PrefixCsv.h"
#include "tools/ToolFailure.h"

#include <gtest/gtest.h>

using namespace tarvel::tools::prefixes;

namespace {

// "prefix province city type" of each prefix, in the result's order.
std::vector<std::string> lines(const ImportedPrefixes& imported)
{
    std::vector<std::string> out;
    for (const ImportedPrefix& p : imported.prefixes) {
        // p.place is an index into imported.places, and at() throws on a bad index, so a place
        // index that points nowhere fails the test instead of reading past the vector.
        const ImportedPlace& place = imported.places.at(p.place);
        // The type is printed as its number, so the expected strings show the type each text was
        // mapped to rather than the text the file gave.
        out.push_back(std::to_string(p.prefix) + " " + std::string(imported.province(place)) + " " +
                      std::string(imported.city(place)) + " " + std::to_string(place.type));
    }
    return out;
}

} // namespace

// The input mixes CRLF and LF endings, holds a blank line, a field padded with blanks, quoted
// fields and a last line with no line end, and lists 1300001 before 1300000.
TEST(PrefixCsv, ReadsUtf8WithAHeaderAndSortsThePrefixes)
{
    const ImportedPrefixes imported = parsePrefixCsv("prefix,province,city,type\r\n"
                                                     "1300001,山东,济南,联通\r\n"
                                                     "\r\n"
                                                     "1300000, 山东 ,济南,2\r\n"
                                                     "1700000,\"北京\",\"北京\",中国电信虚拟运营商\n"
                                                     "1920000,新疆,伊犁,广电");
    EXPECT_EQ(imported.description, "CSV (UTF-8)");
    // Traced from the input: 联通 and 2 both give type 2, 中国电信虚拟运营商 gives 4 and 广电 gives 7, and
    // 1300000 now comes before 1300001.
    EXPECT_EQ(lines(imported), (std::vector<std::string>{"1300000 山东 济南 2", "1300001 山东 济南 2",
                                                         "1700000 北京 北京 4", "1920000 新疆 伊犁 7"}));
    // Equal places are one place.
    EXPECT_EQ(imported.places.size(), 3u);
}

TEST(PrefixCsv, GbkAndByteOrderMarkedFilesAreRecognised)
{
    // "山东,济南" in GBK.
    const ImportedPrefixes gbk = parsePrefixCsv("1300000,\xC9\xBD\xB6\xAB,\xBC\xC3\xC4\xCF,1\n");
    // No header and no byte order mark here, so the encoding is judged from the field bytes alone.
    EXPECT_EQ(gbk.description, "CSV (GBK)");
    EXPECT_EQ(lines(gbk), std::vector<std::string>{"1300000 山东 济南 1"});

    // Only one line comes out, so the byte order mark and the header line after it are both passed
    // over rather than read as a prefix.
    const ImportedPrefixes bom = parsePrefixCsv("\xEF\xBB\xBFprefix,province,city,type\n1300000,山东,济南,1\n");
    EXPECT_EQ(lines(bom), std::vector<std::string>{"1300000 山东 济南 1"});
}

TEST(PrefixCsv, QuotedFieldsMayHoldCommasAndQuotes)
{
    // Inside quotes a comma stays part of the field and a doubled quote becomes one quote
    // character.
    const ImportedPrefixes imported = parsePrefixCsv("1300000,\"山东\",\"济南,\"\"老城\"\"\",1\n");
    // There is one prefix and so one place, at index 0.
    EXPECT_EQ(imported.city(imported.places.at(0)), "济南,\"老城\"");
}

TEST(PrefixCsv, FaultsAreRefusedWithTheirLine)
{
    // Each reason is matched as a part of the message (see the find below), so it may be only the
    // start of a longer text.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"only a header", "prefix,province,city,type\n", "holds no prefixes"},
        {"only blank lines", "\n\r\n  \n", "holds no prefixes"},
        {"three fields", "1300000,山东,济南\n", "line 1: expected 4 fields"},
        {"five fields", "1300000,山东,济南,1,x\n", "line 1: expected 4 fields"},
        {"a second header", "prefix,province,city,type\nprefix,province,city,type\n",
         "line 2: the prefix is not 7 digits"},
        {"six digits", "130000,山东,济南,1\n", "line 1: the prefix is not 7 digits"},
        {"a mistyped first prefix is no header", "13O0000,山东,济南,1\n1300001,山东,济南,1\n",
         "line 1: the prefix is not 7 digits"},
        {"prefix out of range", "2000000,山东,济南,1\n", "line 1: the prefix 2000000 lies outside"},
        {"unknown type", "1300000,山东,济南,铁通\n", "line 1: the type"},
        {"type 9", "1300000,山东,济南,9\n", "line 1: the type"},
        {"no province", "1300000,,济南,1\n", "line 1: no province"},
        {"a prefix twice", "1300000,山东,济南,1\n1300001,山东,济南,1\n1300000,山东,青岛,1\n",
         "line 3: the prefix 1300000 is given again (first on line 1)"},
        {"open quote", "1300000,\"山东,济南,1\n", "line 1: a quoted field"},
        {"text after a quote", "1300000,\"山东\"x,济南,1\n", "line 1: a quoted field"},
        {"neither UTF-8 nor GBK", "1300000,\xFF\xFF,\x80,1\n", "neither UTF-8 nor GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parsePrefixCsv(c.text);
            // Reached only when no exception is thrown; an exception of another type than
            // ToolError escapes the loop and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const tarvel::tools::ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

namespace {

// GBK bytes of "山东" and "济南".
const std::string kGbkShandong = "\xC9\xBD\xB6\xAB";
const std::string kGbkJinan = "\xBC\xC3\xC4\xCF";
// A complete GBK data line for prefix 1300001 with type 1, appended after other lines to make
// files that switch encoding.
const std::string kGbkLine = "1300001," + kGbkShandong + "," + kGbkJinan + ",1\n";

// The reason parsePrefixCsv gives for text, or "accepted".
std::string refusal(const std::string& text)
{
    // Turns both outcomes into one string, so the tests below can compare the whole message
    // exactly instead of a part of it.
    try {
        parsePrefixCsv(text);
        return "accepted";
    } catch (const tarvel::tools::ToolError& e) {
        return e.what();
    }
}

} // namespace

// Lines holding only ASCII leave the encoding open; the first line with other bytes, a header line
// included, fixes it, and so does a leading byte order mark. A later line in the other encoding is
// refused, naming both lines.
TEST(PrefixCsv, TheFirstLineBeyondAsciiDecidesTheEncodingForTheWholeFile)
{
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"GBK after UTF-8", "1300000,山东,济南,1\n" + kGbkLine,
         "line 2: the text is not UTF-8, while line 1 made the file UTF-8"},
        // UTF-8 "山东,济南" is valid GBK too: read as GBK it would be stored garbled.
        {"UTF-8 after GBK", "1300000," + kGbkShandong + "," + kGbkJinan + ",1\n1300001,山东,济南,1\n",
         "line 2: the text is UTF-8, while line 1 made the file GBK"},
        {"a UTF-8 header decides", "号段,省份,城市,类型\n\n1300000,1,1,1\n" + kGbkLine,
         "line 4: the text is not UTF-8, while line 1 made the file UTF-8"},
        {"a GBK header decides", "\xBA\xC5\xB6\xCE,p,c,t\r\n1300000,p,c,1\r\n1300001,山东,济南,1\r\n",
         "line 3: the text is UTF-8, while line 1 made the file GBK"},
        {"ASCII lines decide nothing", "1300000,a,b,1\n1300002,a,b,1\n" + kGbkLine + "1300003,山东,济南,1\n",
         "line 4: the text is UTF-8, while line 3 made the file GBK"},
        {"the byte order mark decides",
         "\xEF\xBB\xBF"
         "1300000,a,b,1\n" +
             kGbkLine,
         "line 2: the text is not UTF-8, while its byte order mark makes the file UTF-8"},
        {"broken GBK after GBK", kGbkLine + "1300002," + kGbkShandong + ",\x81,1\n",
         "line 2: the text is not GBK, while line 1 made the file GBK"},
        {"neither on the deciding line", "1300000,a,b,1\n1300001,\xFF\xFF,\x80,1\n",
         "line 2: the text is neither UTF-8 nor GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison: the line numbers count every line of the file, blank ones and the
        // header included, as the case with a blank second line shows.
        EXPECT_EQ(refusal(c.text), c.reason);
    }

    // Files that keep to one encoding, ASCII lines anywhere among them, are read.
    const ImportedPrefixes gbk = parsePrefixCsv("prefix,p,c,t\n1300000,a,b,1\n" + kGbkLine + "1300002,x,y,2\n");
    EXPECT_EQ(gbk.description, "CSV (GBK)");
    EXPECT_EQ(lines(gbk), (std::vector<std::string>{"1300000 a b 1", "1300001 山东 济南 1", "1300002 x y 2"}));
    const ImportedPrefixes utf8 = parsePrefixCsv("1300000,a,b,1\n1300001,山东,济南,1\n1300002,北京,北京,2\n");
    EXPECT_EQ(utf8.description, "CSV (UTF-8)");
    // The third line after sorting, checked to show that UTF-8 names read after ASCII lines come
    // out intact.
    EXPECT_EQ(lines(utf8).at(2), "1300002 北京 北京 2");
}

TEST(PrefixCsv, NamesWithControlCharactersOrPastTheTablesLengthAreRefused)
{
    // The lambda is called at once so the 127-character name can be a const.
    const std::string chinese127 = [] {
        std::string name;
        for (int i = 0; i < 127; ++i) {
            name += "东";
        }
        return name;
    }();
    // The length limit is measured on the name as GBK, not on the bytes as given: one more 东 after
    // chinese127 gives 128 characters, 256 GBK bytes, one over the 255 allowed.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"a control byte in a quoted province", "1300000,\"山\x01东\",济南,1\n",
         "line 1: the province holds a control character"},
        {"a tab inside a city", "1300000,山东,济\t南,1\n", "line 1: the city holds a control character"},
        {"a line end inside a quoted city", "1300000,山东,\"济\r南\",1\n",
         "line 1: the city holds a control character"},
        {"an escape sequence", "1300000,a,b,1\n1300001,\x1b[31m山东,济南,1\n",
         "line 2: the province holds a control character"},
        {"DEL", "1300000,山东,济南\x7F,1\n", "line 1: the city holds a control character"},
        {"a control byte in a GBK file", kGbkLine + "1300002," + kGbkShandong + "\x02,b,1\n",
         "line 2: the province holds a control character"},
        {"256 bytes", "1300000," + std::string(256, 'a') + ",b,1\n",
         "line 1: the province is longer than 255 bytes in GBK"},
        {"128 Chinese characters, 256 bytes in GBK", "1300000,a," + chinese127 + "东,1\n",
         "line 1: the city is longer than 255 bytes in GBK"},
        // At the limit: 255 bytes, and 127 characters whose 381 UTF-8 bytes are 254 in GBK.
        {"255 bytes", "1300000," + std::string(255, 'a') + ",b,1\n", "accepted"},
        {"127 Chinese characters", "1300000,a," + chinese127 + ",1\n", "accepted"},
        // Blanks and tabs around a field are no part of the name.
        {"tabs around a field", "1300000,\t山东\t, 济南 ,1\r\n", "accepted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted cases compare equal to "accepted", so a refusal and an acceptance are checked
        // the same way.
        EXPECT_EQ(refusal(c.text), c.reason);
    }
}
