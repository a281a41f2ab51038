// Control characters in input lines (a NUL from a binary file, a terminal's colour codes, DEL):
// the key ends before the first one other than a tab, on every road a line takes (the input
// list's key rule, tarvel-lookup in GBK and in UTF-8, on one thread and on several), and no
// such byte ever reaches the output. Tabs (rows pasted from a spreadsheet) stay in the key.
#include "support/LookupTool.h"

#include "core/key/NormalizeNumber.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

struct KeyCase {
    std::string line; // UTF-8; the GBK runs and the input list see it in GBK
    std::string key;  // UTF-8; empty when the line gives no key
};

// Whether a key gives a row: its first seven bytes are digits.
bool givesRow(const std::string& key)
{
    return key.size() >= 7 && std::all_of(key.begin(), key.begin() + 7, [](char c) { return c >= '0' && c <= '9'; });
}

const KeyCase kCases[] = {
    {"13800138000\0tail"s, "13800138000"},
    {"13800138000\x1b[0m"s, "13800138000"},
    {"\x1b[1;31m13800138000\x1b[0m"s, "1;31m13800138000"}, // a "1" in the code begins it: no row
    {"\x1b[0m13900139000"s, "13900139000"},
    {"13700137000\x01\x02\x03"s, "13700137000"},
    {"13600136000\x7f\x7f"s, "13600136000"},
    {"13500135000\x0b\x0c\x0e\x1f"s, "13500135000"},
    {"135\0"
     "00135999"s,
     "13500000000"},
    {"1\x1b"
     "3800138000"s,
     ""},
    {"\0\x01\x02\x7f"s, ""},
    {"138 0013 8000\x1b[K"s, "13800138000"},
    {"+86 186-0797-2307\0"s, "18607972307"},
    {"电话\x01 13800138000\x02"s, "13800138000"},
    {"13800138000 张三\0李四"s, "13800138000 张三"},
    // Tabs: the key is today's.
    {"13800138000\tZhang San"s, "13800138000\tZhang San"},
    {"\t13800138000\t北京\t"s, "13800138000\t北京\t"},
    {"139-1234-5678\t"s, "13912345678"},
    {"13800138000\tZhang\0San"s, "13800138000\tZhang"},
    // CR ends the line, as it always has.
    {"13800138000\x1b\r13900139000"s, "13800138000"},
};

std::string gbk(const std::string& utf8)
{
    return platform::gbk::fromUtf8(utf8);
}

// Whether bytes hold a byte that ends a key.
bool holdsControlBytes(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (core::endsKey(c)) {
            return true;
        }
    }
    return false;
}

class ControlCharacters : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1300000, 1999999, '甲省', '甲市', '中国移动');");
    }

    ToolRun run(QStringList arguments, const QByteArray& input)
    {
        arguments << QStringLiteral("--db") << m_db << QStringLiteral("-q");
        return runLookupTool(arguments, input);
    }

    // The rows of keys (UTF-8) in the output's encoding, after the header.
    static QByteArray rows(const std::vector<std::string>& keys, bool utf8)
    {
        std::string out = "手机,省,市,类型\r\n";
        for (const std::string& key : keys) {
            out += "\"" + key + "\",\"甲省\",\"甲市\",\"中国移动\"\r\n";
        }
        return QByteArray::fromStdString(utf8 ? out : gbk(out));
    }

    FixtureFolder folder;

private:
    QString m_db;
};

} // namespace

TEST_F(ControlCharacters, TheKeyEndsBeforeTheFirstOneOtherThanATab)
{
    std::vector<std::string> allKeys;
    QByteArray allLines;
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        // The CR case holds two lines; its second is a plain number.
        const std::size_t cr = c.line.find('\r');
        std::vector<std::string> keys;
        if (givesRow(c.key)) {
            keys.push_back(c.key);
        }
        if (cr != std::string::npos) {
            keys.push_back(c.line.substr(cr + 1));
        } else {
            EXPECT_EQ(core::NormalizeNumber(gbk(c.line)), gbk(c.key));
        }
        const ToolRun gbkLine = run({}, QByteArray::fromStdString(gbk(c.line)) + '\n');
        EXPECT_EQ(gbkLine.status, 0) << gbkLine.err.toStdString();
        EXPECT_EQ(gbkLine.out, rows(keys, false));
        const ToolRun utf8Line =
            run({QStringLiteral("--encoding"), QStringLiteral("utf-8")}, QByteArray::fromStdString(c.line) + '\n');
        EXPECT_EQ(utf8Line.status, 0) << utf8Line.err.toStdString();
        EXPECT_EQ(utf8Line.out, rows(keys, true));
        allKeys.insert(allKeys.end(), keys.begin(), keys.end());
        allLines += QByteArray::fromStdString(gbk(c.line)) + '\n';
    }

    // The same lines many times over, in chunks that several threads look up at once.
    std::vector<std::string> manyKeys;
    QByteArray manyLines;
    while (manyLines.size() <= 600 * 1024) {
        manyLines += allLines;
        manyKeys.insert(manyKeys.end(), allKeys.begin(), allKeys.end());
    }
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        const ToolRun many = run({QStringLiteral("--threads"), QLatin1String(threads)}, manyLines);
        EXPECT_EQ(many.status, 0) << many.err.toStdString();
        EXPECT_TRUE(many.out == rows(manyKeys, false));
    }
}

TEST_F(ControlCharacters, NoneReachesTheOutputFromBinaryInput)
{
    QRandomGenerator random(20260311);
    QByteArray junk(512 * 1024, '\0');
    for (char& c : junk) {
        // Numbers cut by control bytes and line ends, and any byte at all.
        const quint32 pick = random.bounded(20);
        c = pick < 12   ? static_cast<char>('0' + random.bounded(10))
            : pick < 13 ? '1'
            : pick < 14 ? '\n'
            : pick < 15 ? '\t'
            : pick < 17 ? static_cast<char>(random.bounded(0x20))
                        : static_cast<char>(random.bounded(256));
    }
    for (const QStringList& mode :
         {QStringList{}, QStringList{QStringLiteral("--utf8")},
          QStringList{QStringLiteral("--threads"), QStringLiteral("2")}, QStringList{QStringLiteral("--extract")}}) {
        SCOPED_TRACE(mode.join(u' ').toStdString());
        const ToolRun result = run(mode, junk);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_GT(result.out.count('\n'), 100);
        // Every line of the output ends with CR LF, and holds no other control byte.
        EXPECT_EQ(result.out.count('\r'), result.out.count('\n'));
        EXPECT_FALSE(holdsControlBytes(result.out));
    }
}
