// The phone.dat reader on files the tests write: what a sound file yields, and one case for
// each kind of malformed file, with the reason it must name.
#include "support/PrefixFixtures.h"

#include "tools/ToolFailure.h"
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/Utf8.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel::tools::prefixes;
using test::PhoneDatWriter;

// Four entries, but the first two carry the same text, so three distinct records are expected;
// record indices count those records in order of first use.
TEST(PhoneDat, ReadsVersionRecordsAndEntriesInOrder)
{
    PhoneDatWriter w;
    w.version = "1707";
    w.place(1300000, "山东|济南|250000|0531", 2);
    w.place(1300001, "山东|济南|250000|0531", 2);
    w.place(1340000, "北京|北京|100000|010", 1);
    w.place(1920000, "新疆|伊犁|835000|0999", 7);
    const std::string bytes = w.bytes();
    // Entries refer to records by their index into the parsed records, not by file offset: entries
    // 0 and 1 both give record 0, entry 2 gives record 1 (北京), entry 3 gives record 2.
    const PhoneDat dat = parsePhoneDat(bytes);
    EXPECT_EQ(dat.version, "1707");
    // A record shared by entries is read once.
    ASSERT_EQ(dat.recordCount(), 3u);
    EXPECT_EQ(dat.record(0).province, "山东");
    EXPECT_EQ(dat.record(0).city, "济南");
    EXPECT_EQ(dat.record(0).postcode, "250000");
    EXPECT_EQ(dat.record(0).areaCode, "0531");
    ASSERT_EQ(dat.entries.size(), 4u);
    EXPECT_EQ(dat.entries[1].prefix, 1300001u);
    EXPECT_EQ(dat.entries[1].record, 0u);
    EXPECT_EQ(dat.entries[3].record, 2u);
    // The card type byte comes through as written; 7 lies inside the accepted range of 1 to 8.
    EXPECT_EQ(dat.entries[3].type, 7);
    EXPECT_EQ(dat.record(dat.entries[2].record).city, "北京");
}

TEST(PhoneDat, RecordsNoEntryPointsAtAreNotRead)
{
    // Public files keep records for retired prefixes; only the ones in use must be sound.
    PhoneDatWriter w;
    // 0xFF and 0xFE never occur in UTF-8, so this record could not be read, yet no entry points at
    // it and the file is accepted with only the referenced record counted.
    w.rawRecordBytes(std::string("\xFF\xFE|x", 4) + '\0');
    w.place(1300000, "上海|上海|200000|021", 3);
    const std::string bytes = w.bytes();
    const PhoneDat dat = parsePhoneDat(bytes);
    ASSERT_EQ(dat.recordCount(), 1u);
    EXPECT_EQ(dat.record(0).province, "上海");
}

// Each case builds its bytes lazily, inside its own SCOPED_TRACE, and passes when the ToolError
// message contains the case's reason as a substring.
TEST(PhoneDat, MalformedFilesAreRefusedWithTheirReason)
{
    const std::string sound = "山东|济南|250000|0531";
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        const char* reason;
    };
    // oneEntry varies only the prefix and card type around sound text; withRecord varies only the
    // record text, at a valid prefix and type.
    const auto oneEntry = [&](std::uint32_t prefix, std::uint8_t type) {
        PhoneDatWriter w;
        w.place(prefix, sound, type);
        return w.bytes();
    };
    const auto withRecord = [](const std::string& text) {
        PhoneDatWriter w;
        w.place(1300000, text, 1);
        return w.bytes();
    };
    const std::vector<Case> cases = {
        {"empty file", [] { return std::string(); }, "the file is empty"},
        {"shorter than the header", [] { return std::string("2302\x10\x00", 6); }, "truncated"},
        {"index ends in a partial entry",
         [&] {
             PhoneDatWriter w;
             w.place(1300000, sound, 1);
             // Three bytes are fewer than one index entry, so the index no longer divides into
             // whole entries.
             w.rawIndexBytes(std::string("\x01\x02\x03", 3));
             return w.bytes();
         },
         "partial entry"},
        {"cut in the middle of the index",
         [&] {
             const std::string b = oneEntry(1300000, 1);
             // Dropping the last four bytes cuts the only index entry short.
             return b.substr(0, b.size() - 4);
         },
         "partial entry"},
        {"index offset past the end",
         [&] {
             PhoneDatWriter w;
             w.place(1300000, sound, 1);
             // 1073741824 is far past the end of a file only a few dozen bytes long.
             w.indexOffset = 1u << 30;
             return w.bytes();
         },
         "index offset 1073741824 lies outside the file"},
        {"index offset inside the header",
         [&] {
             PhoneDatWriter w;
             w.place(1300000, sound, 1);
             // The header takes the first 8 bytes (the record-area cases below start their first
             // record at 8), so an index at 4 would overlap it.
             w.indexOffset = 4;
             return w.bytes();
         },
         "index offset 4 lies outside the file"},
        {"no index entries",
         [&] {
             PhoneDatWriter w;
             // A record with no entry leaves the index empty.
             w.record(sound);
             return w.bytes();
         },
         "no entries"},
        {"record offset in the index",
         [&] {
             PhoneDatWriter w;
             const std::uint32_t at = w.record(sound);
             // 100000 bytes past the record's start runs beyond the record area.
             w.entry(1300000, at + 100000, 1);
             return w.bytes();
         },
         "outside the record area"},
        {"record offset in the header",
         [&] {
             PhoneDatWriter w;
             w.record(sound);
             // Offset 3 points into the header, before any record.
             w.entry(1300000, 3, 1);
             return w.bytes();
         },
         "outside the record area"},
        {"record offset 2^32-1",
         [&] {
             PhoneDatWriter w;
             w.record(sound);
             // The largest 32-bit offset gets the same reason as any other offset outside the
             // area.
             w.entry(1300000, 0xFFFFFFFFu, 1);
             return w.bytes();
         },
         "outside the record area"},
        {"record offset inside a record",
         [&] {
             PhoneDatWriter w;
             const std::uint32_t at = w.record(sound);
             // "山东" takes 6 bytes in UTF-8 and byte 6 is '|', so offset +7 is the first byte of 济:
             // inside the record, not at its start.
             w.entry(1300000, at + 7, 1);
             return w.bytes();
         },
         "does not start a record"},
        {"record without its zero byte",
         [&] {
             PhoneDatWriter w;
             // The text is written without the zero byte that ends a record; the entry at 8 points
             // straight at it.
             w.rawRecordBytes(sound);
             w.entry(1300000, 8, 1);
             return w.bytes();
         },
         "no terminating zero byte"},
        {"entries out of order",
         [&] {
             PhoneDatWriter w;
             // The reason counts entries from 0 and names both the offending prefix and the one
             // before it.
             w.place(1300005, sound, 1);
             w.place(1300004, sound, 1);
             return w.bytes();
         },
         "index entry 1 (prefix 1300004): out of order after prefix 1300005"},
        {"the same prefix twice",
         [&] {
             PhoneDatWriter w;
             w.place(1300005, sound, 1);
             // An equal prefix is refused like a smaller one: prefixes must strictly increase.
             w.place(1300005, sound, 2);
             return w.bytes();
         },
         "out of order"},
        {"card type 0", [&] { return oneEntry(1300000, 0); }, "card type 0 outside 1 to 8"},
        {"card type 9", [&] { return oneEntry(1300000, 9); }, "card type 9 outside 1 to 8"},
        {"prefix below 1000000", [&] { return oneEntry(999999, 1); }, "prefix 999999"},
        {"prefix above 1999999", [&] { return oneEntry(2000000, 1); }, "outside 1000000 to 1999999"},
        {"record text in GBK", [&] { return withRecord("\xC9\xBD\xB6\xAB|\xBC\xC3\xC4\xCF|250000|0531"); },
         "not valid UTF-8"},
        {"record text cut inside a character", [&] { return withRecord("山东|济\xE5\x8D|250000|0531"); },
         "not valid UTF-8"},
        {"three fields", [&] { return withRecord("山东|济南|250000"); }, "province|city|postcode|areacode"},
        {"five fields", [&] { return withRecord("山东|济南|250000|0531|x"); }, "province|city|postcode|areacode"},
        {"no province", [&] { return withRecord("|济南|250000|0531"); }, "names no province"},
        {"version not ASCII",
         [&] {
             PhoneDatWriter w;
             // Control bytes as the version are refused.
             w.version = "\x01\x02\x03\x04";
             w.place(1300000, sound, 1);
             return w.bytes();
         },
         "version"},
    };
    // The parse result is discarded; an exception other than ToolError escapes the loop and fails
    // the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parsePhoneDat(c.bytes());
            ADD_FAILURE() << "accepted";
        } catch (const tarvel::tools::ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(PhoneDat, TheFaultFoundIsTheFirstInTheFile)
{
    // Entries before the fault are sound; the reason names the entry that is not.
    PhoneDatWriter w;
    // Entries 0 to 9 (prefixes 1300000 to 1300009) are sound.
    for (std::uint32_t p = 1300000; p < 1300010; ++p) {
        w.place(p, "山东|济南|250000|0531", 1);
    }
    // Type 12 is outside 1 to 8, and with ten entries before it this is entry 10, the number the
    // reason must give.
    w.place(1300010, "山东|济南|250000|0531", 12);
    try {
        parsePhoneDat(w.bytes());
        FAIL() << "accepted";
    } catch (const tarvel::tools::ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("index entry 10 (prefix 1300010)"), std::string::npos) << e.what();
    }
}

TEST(Utf8, AcceptsWellFormedTextAndRefusesTheRest)
{
    // The empty string counts as valid, and each invalid case breaks one UTF-8 rule: overlong
    // form, surrogate, range, truncation or continuation byte.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"ascii|123", true},
        {"内蒙古", true},
        {"\xF0\x9F\x93\xB1", true},  // a four-byte character
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong in three bytes
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xE4\xB8", false},         // cut short
        {"\x80", false},             // a lone continuation byte
        {"\xE4\x41\x80", false},     // a continuation byte missing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
    }
}
