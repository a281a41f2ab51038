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
        const ImportedPlace& place = imported.places.at(p.place);
        out.push_back(std::to_string(p.prefix) + " " + place.province + " " + place.city + " " +
                      std::to_string(place.type));
    }
    return out;
}

} // namespace

TEST(PrefixCsv, ReadsUtf8WithAHeaderAndSortsThePrefixes)
{
    const ImportedPrefixes imported = parsePrefixCsv("prefix,province,city,type\r\n"
                                                     "1300001,山东,济南,联通\r\n"
                                                     "\r\n"
                                                     "1300000, 山东 ,济南,2\r\n"
                                                     "1700000,\"北京\",\"北京\",中国电信虚拟运营商\n"
                                                     "1920000,新疆,伊犁,广电");
    EXPECT_EQ(imported.description, "CSV (UTF-8)");
    EXPECT_EQ(lines(imported), (std::vector<std::string>{"1300000 山东 济南 2", "1300001 山东 济南 2",
                                                         "1700000 北京 北京 4", "1920000 新疆 伊犁 7"}));
    // Equal places are one place.
    EXPECT_EQ(imported.places.size(), 3u);
}

TEST(PrefixCsv, GbkAndByteOrderMarkedFilesAreRecognised)
{
    // "山东,济南" in GBK.
    const ImportedPrefixes gbk = parsePrefixCsv("1300000,\xC9\xBD\xB6\xAB,\xBC\xC3\xC4\xCF,1\n");
    EXPECT_EQ(gbk.description, "CSV (GBK)");
    EXPECT_EQ(lines(gbk), std::vector<std::string>{"1300000 山东 济南 1"});

    const ImportedPrefixes bom = parsePrefixCsv("\xEF\xBB\xBFprefix,province,city,type\n1300000,山东,济南,1\n");
    EXPECT_EQ(lines(bom), std::vector<std::string>{"1300000 山东 济南 1"});
}

TEST(PrefixCsv, QuotedFieldsMayHoldCommasAndQuotes)
{
    const ImportedPrefixes imported = parsePrefixCsv("1300000,\"山东\",\"济南,\"\"老城\"\"\",1\n");
    EXPECT_EQ(imported.places.at(0).city, "济南,\"老城\"");
}

TEST(PrefixCsv, FaultsAreRefusedWithTheirLine)
{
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
            ADD_FAILURE() << "accepted";
        } catch (const tarvel::tools::ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}
