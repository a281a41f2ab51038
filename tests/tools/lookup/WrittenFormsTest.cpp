// Numbers as people write them ("138 0013 8000", "+86 (138) 0013 8000", "138.0013.8000",
// "+8613800138000", full-width digits) on every road a line or a text takes: the input list's
// key rule, tarvel-lookup's own line rule in GBK and in UTF-8, and the extractor over a file,
// over a stream cut anywhere and in tarvel-lookup --extract, in GBK and in UTF-8. Beside them
// the texts that look alike (dates, order and ID numbers, bank cards, landlines, amounts),
// which must give no number.
#include "support/LookupTool.h"

#include "core/csv/CsvRules.h"
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "core/key/NormalizeNumber.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

using Numbers = std::vector<std::string>;

struct WrittenCase {
    const char* text; // UTF-8; the window and the import see it in GBK
    const char* key;  // what the key rule makes of it as one line
    Numbers numbers;  // what the extractor takes out of it
};

// The key rule has always dropped whatever stands before the first "1" and kept whatever
// follows: such keys stay as they were, and a key whose first seven bytes are not digits gives
// no row.
const WrittenCase kCases[] = {
    // Grouped by spaces or dashes, with or without a country code.
    {"138 0013 8000", "13800138000", {"13800138000"}},
    {"139-1234-5678", "13912345678", {"13912345678"}},
    {"+86 186-0797-2307", "18607972307", {"18607972307"}},
    {"86 138 0013 8000", "13800138000", {"13800138000"}},
    {"0086-139-1234-5678", "13912345678", {"13912345678"}},
    {"+86-138 0013 8000", "13800138000", {"13800138000"}},
    {"Tel:199 0000 1111", "19900001111", {"19900001111"}},
    {"电话：138-0013-8000", "13800138000", {"13800138000"}},
    // Blanks after it are no part of the key; the separator at the very end stands clear.
    {"138 0013 8000   ", "13800138000", {"13800138000"}},
    {"139-1234-5678\t", "13912345678", {"13912345678"}},
    {"139-1234-5678-", "13912345678-", {"13912345678"}},
    // A last group of zeros, which the extractor's digit runs pass over.
    {"186 0000 0000", "18600000000", {"18600000000"}},
    {"186-0000-0000-0", "186-0000-0000-0", {}},
    {"186-0000-0000-x", "18600000000-x", {"18600000000"}},
    // Run together behind "+" and "86" or behind "0086": the key rule always took them.
    {"+8613800138000", "13800138000", {"13800138000"}},
    {"008613800138000", "13800138000", {"13800138000"}},
    {"+86 13800138000", "13800138000", {"13800138000"}},
    {"86 13800138000", "13800138000", {"13800138000"}},
    // Within other text: the extractor takes each; the key rule takes one from the line's first
    // "1", the rest of the line staying behind its digits.
    {"客户张三 +86 186-0797-2307，李四 138 0013 8000。",
     "18607972307，李四 138 0013 8000。",
     {"18607972307", "13800138000"}},
    {"(139-1234-5678)", "13912345678)", {"13912345678"}},
    {"138 0013 8000\t张三", "13800138000\t张三", {"13800138000"}},
    {"138 0013 8000 张三", "13800138000 张三", {"13800138000"}},
    {"138-0013-8000,", "13800138000,", {"13800138000"}},
    // The first group in brackets, and groups parted by dots.
    {"+86 (138) 0013 8000", "13800138000", {"13800138000"}},
    {"(138) 0013 8000", "13800138000", {"13800138000"}},
    {"0086 (139) 1234 5678", "13912345678", {"13912345678"}},
    {"电话：(186) 0797 2307。", "18607972307。", {"18607972307"}},
    {"138.0013.8000", "13800138000", {"13800138000"}},
    {"+86 139.1234.5678", "13912345678", {"13912345678"}},
    {"138.0013.8000.", "13800138000.", {"13800138000"}},
    // Full-width digits, GBK's and UTF-8's: only the extractor reads them.
    {"１３８００１３８０００", "", {"13800138000"}},
    {"+86 １３８ ００１３ ８０００", "", {"13800138000"}},
    {"电话：１３８-００１３-８０００，", "", {"13800138000"}},
    // Several on a line: dash-grouped ones apart by blanks or commas each count; blank-grouped
    // ones apart by single blanks run into each other, and none does.
    {"138-0013-8000 139-1234-5678", "13800138000 139-1234-5678", {"13800138000", "13912345678"}},
    {"138 0013 8000, 139 1234 5678", "13800138000, 139 1234 5678", {"13800138000", "13912345678"}},
    {"138 0013 8000 139 1234 5678", "138 0013 8000 139 1234 5678", {}},
    {"138-0013-8000-139-1234-5678", "138-0013-8000-139-1234-5678", {}},
    {"13800138000 138-0013-8000", "13800138000 138-0013-8000", {"13800138000", "13800138000"}},
    // Amounts: a decimal point and a digit behind the number. A point that ends a sentence is
    // none.
    {"13800138000.5", "13800138000.5", {}},
    {"金额 13800138000.50 元", "13800138000.50 元", {}},
    {"138 0013 8000.00 元", "138 0013 8000.00 元", {}},
    {"+8613800138000.5", "13800138000.5", {}},
    {"138.0013.8000.5", "138.0013.8000.5", {}},
    {"１３８００１３８０００.５", "", {}},
    {"13800138000.", "13800138000.", {"13800138000"}},
    // Dates.
    {"2023-10-15", "10-15000000", {}},
    {"2023 1015 1230", "1015 123000", {}},
    // Order numbers: 13 digits from "86" are not "+86", a grouped order number no number.
    {"8613800138000", "13800138000", {}},
    {"123-4567890-1234567", "123-4567890-1234567", {}},
    // An 18-digit ID number, plain and grouped 6-8-4 and 3-3-4-4-4 (its middle groups look
    // like a grouped number, but digits stand on both sides).
    {"110101199003071234", "110101199003071234", {}},
    {"110101 19900307 1234", "110101 19900307 1234", {}},
    {"440 135 1990 0307 1234", "135 1990 0307 1234", {}},
    // Bank cards grouped 4-4-4-4 and 4-4-4-4-3, with a grouped number's shape in their last
    // three groups.
    {"6222 0138 0013 8000", "138 0013 8000", {}},
    {"6222 0213 8001 3800 123", "13 8001 3800 123", {}},
    {"6222 0138 0013 8000 123", "138 0013 8000 123", {}},
    // Landlines.
    {"010-1234-5678", "10-1234-5678", {}},
    {"0755 1234 5678", "1234 567800", {}},
    // Near misses of the shape: two separators, mixed ones, a second digit below 3, a group too
    // long, a digit before or after it.
    {"138  0013 8000", "138  0013 8000", {}},
    {"138 0013-8000", "138 0013-8000", {}},
    {"128 0013 8000", "128 0013 8000", {}},
    {"138 0013 80001", "138 0013 80001", {}},
    {"5 138 0013 8000", "138 0013 8000", {}},
    {"5138-0013-8000", "138-0013-8000", {}},
    {"138 0013 8000 5", "138 0013 8000 5", {}},
    {"186 138 0013 8000", "186 138 0013 8000", {}},
    {"5+8613800138000", "13800138000", {}},
    {"+86138001380001", "138001380001", {}},
    {"+8612800138000", "12800138000", {}},
    // Near misses of the bracketed and dotted shapes, and a landline in brackets.
    {"(138)0013 8000", "138)0013 8000", {}},
    {"(138) 0013-8000", "138) 0013-8000", {}},
    {"(138)12345678", "138)12345678", {}},
    {"138.0013-8000", "138.0013-8000", {}},
    {"5.138.0013.8000", "138.0013.8000", {}},
    {"86.138.0013.8000", "138.0013.8000", {}},
    {"(010) 1234 5678", "10) 1234 5678", {}},
    // In UTF-8 the bytes of a GBK full-width "1" end "棱"; ten digits behind it are no number.
    {"棱3800138000", "13800000000", {}},
};

std::string gbk(const char* utf8)
{
    return platform::gbk::fromUtf8(utf8);
}

class Collect : public core::ScanListener {
public:
    void examining(std::int64_t, std::int64_t) override {}
    void insideRun() override {}
    void accepted(std::string_view run) override { found.emplace_back(run); }
    Numbers found;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

Numbers scanFile(const std::string& text)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    Collect collect;
    core::DigitRunScanner(11, 12).scan(file.get(), static_cast<std::int64_t>(text.size()), collect);
    return collect.found;
}

Numbers scanStream(const std::string& text, std::size_t piece)
{
    Collect collect;
    std::size_t at = 0;
    core::DigitRunScanner(11, 12).scanStream(
        [&](char* buffer, std::size_t capacity) {
            const std::size_t n = std::min({piece, capacity, text.size() - at});
            std::copy_n(text.data() + at, n, buffer);
            at += n;
            return n;
        },
        collect);
    return collect.found;
}

// The tool's rows for keys (GBK) that the empty table does not hold: each is a row of empty
// texts.
QByteArray missRows(const Numbers& keys, bool utf8 = false)
{
    QByteArray rows = utf8 ? QByteArray("手机,省,市,类型\r\n") : gbkBytes("手机,省,市,类型\r\n");
    for (const std::string& key : keys) {
        const std::string field = core::csvField(key, {});
        rows += QByteArray::fromStdString(utf8 ? platform::gbk::toUtf8(field) : field) + ",\"\",\"\",\"\"\r\n";
    }
    return rows;
}

bool startsWithSevenDigits(const std::string& key)
{
    return key.size() >= 7 && std::all_of(key.begin(), key.begin() + 7, [](char c) { return c >= '0' && c <= '9'; });
}

class WrittenForms : public ::testing::Test {
protected:
    void SetUp() override { m_db = folder.makeDatabase(kIndexedSchema); }

    ToolRun run(QStringList arguments, const QByteArray& input)
    {
        arguments.prepend(m_db);
        arguments.prepend(QStringLiteral("--db"));
        arguments << QStringLiteral("-q");
        return runLookupTool(arguments, input);
    }

    FixtureFolder folder;

private:
    QString m_db;
};

} // namespace

TEST_F(WrittenForms, EveryRoadTakesTheSameNumbers)
{
    for (const WrittenCase& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string text = gbk(c.text);

        // The key rule: the input list's, and the tool's on the same line in either encoding.
        const std::string key = gbk(c.key);
        EXPECT_EQ(core::NormalizeNumber(text), key);
        const Numbers rows = startsWithSevenDigits(key) ? Numbers{key} : Numbers{};
        const ToolRun gbkLine = run({}, QByteArray::fromStdString(text) + '\n');
        EXPECT_EQ(gbkLine.status, 0) << gbkLine.err.toStdString();
        EXPECT_EQ(gbkLine.out, missRows(rows));
        const ToolRun utf8Line =
            run({QStringLiteral("--encoding"), QStringLiteral("utf-8")}, QByteArray(c.text) + '\n');
        EXPECT_EQ(utf8Line.status, 0) << utf8Line.err.toStdString();
        EXPECT_EQ(utf8Line.out, missRows(rows, true));

        // The extractor: over a file and over a stream cut at every place, the last byte of the
        // text being the last of the file, and in the tool; in GBK (the clipboard, a GBK file) and
        // in UTF-8 (a UTF-8 file, a workbook's cells).
        for (const std::string& bytes : {text, std::string(c.text)}) {
            SCOPED_TRACE(&bytes == &text ? "GBK" : "UTF-8");
            EXPECT_EQ(scanFile(bytes), c.numbers);
            for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
                SCOPED_TRACE(testing::Message() << "in pieces of " << piece);
                EXPECT_EQ(scanStream(bytes, piece), c.numbers);
            }
            const ToolRun extract = run({QStringLiteral("--extract")}, QByteArray::fromStdString(bytes));
            EXPECT_EQ(extract.status, 0) << extract.err.toStdString();
            EXPECT_EQ(extract.out, missRows(c.numbers));
        }
    }
}
