// The two roads a line takes to its key: the converting one (NormalizeNumber over the GBK
// line, as the input list and tarvel-lookup's converted lines take it) and the fast one over
// the line's own bytes (lineKey, the key's prefix number and the plain-field test, as
// tarvel-lookup takes ordinary lines). Both must give the same key, the same prefix number
// and the same plain-field flag for every line.
#include "core/csv/CsvRules.h"
#include "core/key/NormalizeNumber.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace std::string_literals;
using namespace tarvel;

namespace {

struct KeyCase {
    std::string line;    // UTF-8 here; both roads see it in GBK
    std::string key;     // the padded key, empty when the line gives none
    std::int32_t prefix; // the key's prefix number, -1 when its first seven bytes are not digits
    bool plain;          // whether the CSV field rule leaves the key as it is
};

const KeyCase kKeyCases[] = {
    // A number alone: the tool's quickest road.
    {"13800138000", "13800138000", 1380013, true},
    {"19999999999", "19999999999", 1999999, true},
    // Short keys are padded with zeros, which the prefix counts.
    {"138", "13800000000", 1380000, true},
    {"1380013", "13800130000", 1380013, true},
    {"xx123", "12300000000", 1230000, true},
    // Lines that give no key.
    {"", "", -1, false},
    {"13", "", -1, false},
    {"  1", "", -1, false},
    {"xx12", "", -1, false},
    {"2345678", "", -1, false},
    {"1\x1b"
     "3800138000",
     "", -1, false},
    // Cut at the first "1" and at a control character; a tab stays in the key.
    {"+86 13800138000", "13800138000", 1380013, true},
    {"23800138000", "13800000000", 1380000, true},
    {"13800138000\x1b[0m", "13800138000", 1380013, true},
    {"13800138000\tZhang San", "13800138000\tZhang San", 1380013, true},
    {"1380013800012", "1380013800012", 1380013, true},
    // Written in groups: the 11 digits.
    {"138 0013 8000", "13800138000", 1380013, true},
    {"+86 186-0797-2307", "18607972307", 1860797, true},
    {"139-1234-5678   ", "13912345678", 1391234, true},
    {"+86 (138) 0013 8000", "13800138000", 1380013, true},
    {"138.0013.8000", "13800138000", 1380013, true},
    // What follows the groups stays behind the digits.
    {"139-1234-5678-", "13912345678-", 1391234, true},
    {"138 0013 8000\t张三", "13800138000\t张三", 1380013, false},
    {"138-0013-8000,", "13800138000,", 1380013, false},
    // Look grouped and are not: kept as they stand, and their prefix is no number.
    {"139 1234-5678", "139 1234-5678", -1, true},
    {"138 0013 8000.00 元", "138 0013 8000.00 元", -1, false},
    {"1 380 0138 000", "1 380 0138 000", -1, true},
    // Letters are kept; a key whose first seven bytes are not digits gives no row.
    {"13a", "13a00000000", -1, true},
    {"1380013800a", "1380013800a", 1380013, true},
    // What the field rule changes: a comma, a quote, bytes outside ASCII.
    {"138,0013800", "138,0013800", -1, false},
    {"1380013,800", "1380013,800", 1380013, false},
    {"1380013800\"", "1380013800\"", 1380013, false},
    {"13800138000 张三", "13800138000 张三", 1380013, false},
    {"张三 13800138000", "13800138000", 1380013, true},
    {"电话：138-0013-8000", "13800138000", 1380013, true},
};

} // namespace

TEST(KeyPaths, TheFastAndTheConvertingRoadGiveTheSameKey)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        const std::string line = platform::gbk::fromUtf8(c.line);
        const std::string key = platform::gbk::fromUtf8(c.key);

        // The converting road: the window's input list, the tool's converted lines.
        const std::string converted = core::NormalizeNumber(line);
        EXPECT_EQ(converted, key);

        // The fast road over the line's own bytes: the key before its padding.
        std::string grouped;
        const std::string_view fast = core::lineKey(line, grouped);
        std::string padded(fast);
        if (!fast.empty()) {
            padded.resize(core::paddedLength(fast), '0');
        }
        EXPECT_EQ(padded, key);
        if (key.empty()) {
            continue;
        }

        // The prefix number, from the padded key and from the key before its padding.
        EXPECT_EQ(core::keyPrefix(converted), c.prefix);
        EXPECT_EQ(core::keyPrefix(fast), c.prefix);

        // The plain-field test, the tool's and the field rule's own.
        EXPECT_EQ(core::fieldBytes(fast) == core::FieldBytes::Plain, c.plain);
        EXPECT_EQ(core::isPlainField(converted), c.plain);
        // A plain key is written as it stands between quotes, without the rule's conversion.
        if (c.plain) {
            EXPECT_EQ(core::csvField(converted, {}), "\"" + converted + "\"");
        }

        // A number alone is also read by the quickest test of all.
        if (line.size() == 11 && core::isPlainNumber(line.data())) {
            EXPECT_EQ(fast, line);
            EXPECT_EQ(static_cast<std::int32_t>(core::sevenDigits(line.data())), c.prefix);
        }
    }
}

TEST(KeyPaths, OnlyElevenDigitsFromAOneAreANumberAlone)
{
    const struct {
        const char* bytes; // 11 bytes
        bool digits;       // all of them digits
        bool alone;        // and the first a "1"
    } cases[] = {
        {"13800138000", true, true},
        {"10000000000", true, true},
        {"23800138000", true, false},
        {"1380013800a", false, false},
        {"138001380/0", false, false},
        {"1380013800:", false, false},
        {" 3800138000", false, false},
        {"1380013 800", false, false},
        {"\xB1\xB1"
         "0013800a",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(core::elevenDigits(c.bytes), c.digits);
        EXPECT_EQ(core::isPlainNumber(c.bytes), c.alone);
    }
}
