// tarvel-lookup --summary: the rows it writes counted into a second file, in the statistics
// window's layout and the run's encoding, on one thread, on several, and with --extract; its
// usual output unchanged; a summary file that is an input or the output refused, one that
// cannot be written failing the run as an output does.
#include "support/LookupTool.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

// 1380000.. one record; 1390000 two (a key with two records); 1500000 a web row's blank city;
// nothing else, so 170... is a miss.
std::string fixtureSql()
{
    // Each insert gives a first and last prefix, then province, city and type. 13800001234 (prefix
    // 1380000) falls in the first row, and 15000001234 falls in the last, whose city is a single
    // space.
    return std::string(kIndexedSchema) + "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');"
                                         "insert into TMobile values(1390000, 1390009, '广东省', '深圳市', '中国移动');"
                                         "insert into TMobile values(1390000, 1390009, '广西', '南宁市', '中国移动');"
                                         "insert into TMobile values(1500000, 1500099, '广东省', ' ', '中国联通');";
}

// Two keys of one place, a key with two records, a blank city, a miss, a line without a key,
// a key whose prefix is no number: six rows.
const QByteArray kNumbers = "13800001234\n13800005678\n13900001234\n15000001234\n17000001234\nabc\n1ab\n";

// The summary of kNumbers taken times, in UTF-8.
QByteArray summaryOf(int times)
{
    // The header is written bare while every data field is quoted. Counts are multiplied by times
    // but shares are not, since repeating the input leaves each ratio alone: with times 40000,
    // 中国移动 is 160000 of 240000 rows, still 66.7.
    std::string csv = "分组,省,名称,个数,占比\r\n";
    // The province column stays empty except in the 市 group, where each city is listed under the
    // province it belongs to.
    const auto line = [&](const char* group, const char* province, const char* name, int rows, const char* share) {
        csv += std::string("\"") + group + "\",\"" + province + "\",\"" + name + "\",\"" +
               std::to_string(rows * times) + "\",\"" + share + "\"\r\n";
    };
    // Shares are of the six rows, with one decimal: 4 of 6 is 66.7, 2 of 6 is 33.3, 1 of 6 is
    // 16.7. The four 中国移动 rows are the two 1380000 keys plus the two records of 13900001234.
    line("类型", "", "中国移动", 4, "66.7");
    line("类型", "", "未知", 1, "16.7");
    line("类型", "", "中国联通", 1, "16.7");
    // 13900001234 counts once under 广东省 and once under 广西, because its two records make two rows.
    line("省", "", "北京市", 2, "33.3");
    line("省", "", "广东省", 2, "33.3");
    line("省", "", "广西", 1, "16.7");
    line("省", "", "未知", 1, "16.7");
    line("市", "北京市", "北京市", 2, "33.3");
    line("市", "广西", "南宁市", 1, "16.7");
    line("市", "广东省", "深圳市", 1, "16.7");
    // 15000001234's city is a single space in the table and is counted as 未知 under its province
    // 广东省.
    line("市", "广东省", "未知", 1, "16.7");
    // 17000001234 matches no record and falls under 未知 in every group. The five keyed lines
    // already account for all six rows, so abc and 1ab add nothing to the counts.
    line("市", "未知", "未知", 1, "16.7");
    return QByteArray::fromStdString(csv);
}

class LookupSummary : public ::testing::Test {
protected:
    // Each test gets its own database and numbers file in a fresh fixture folder.
    void SetUp() override
    {
        m_db = folder.makeDatabase(fixtureSql());
        m_numbers = folder.writeFile(QStringLiteral("numbers.txt"), kNumbers);
    }

    // The given arguments follow --db and the fixture database. When no file is named, input is
    // what the tool reads instead, as NoRowsGiveTheHeaderAlone relies on.
    ToolRun run(QStringList arguments, const QByteArray& input = {})
    {
        arguments.prepend(m_db);
        arguments.prepend(QStringLiteral("--db"));
        return runLookupTool(arguments, input);
    }

    FixtureFolder folder;
    QString m_db;
    QString m_numbers;
};

} // namespace

TEST_F(LookupSummary, CountsTheRowsWrittenWhileTheRowsStayTheSame)
{
    // Enough lines for the threads to share them.
    constexpr int kLarge = 40000;
    // kNumbers repeated kLarge times, so the expected summary is summaryOf(kLarge): every count
    // scaled, every share the same.
    QByteArray large;
    for (int i = 0; i < kLarge; ++i) {
        large += kNumbers;
    }
    const QString largeFile = folder.writeFile(QStringLiteral("large.txt"), large);
    // The summary expected from this text is summaryOf(1), so the dashed, spaced and +86 spellings
    // must be extracted as the same keys kNumbers lists.
    const QString text = folder.writeFile(QStringLiteral("mail.txt"),
                                          "Call 138-0000-1234 or 13800005678; 13900001234, +86 150 0000 1234 "
                                          "and 17000001234 (ext 1ab).\n");
    const struct {
        const char* name;
        QStringList arguments;
        int times;
    } cases[] = {
        {"one thread", {m_numbers}, 1},
        {"threads", {QStringLiteral("--threads"), QStringLiteral("3"), largeFile}, kLarge},
        {"extracted", {QStringLiteral("--extract"), text}, 1},
    };
    for (const auto& c : cases) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", utf-8" : ", gbk"));
            const QStringList encoding{QStringLiteral("--encoding"),
                                       utf8 ? QStringLiteral("utf-8") : QStringLiteral("gbk")};
            // A run without --summary is the baseline that the counted run's rows and messages
            // must match byte for byte.
            const ToolRun plain = run(encoding + c.arguments);
            ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
            const QString summary = folder.path(QStringLiteral("summary.csv"));
            // Deleting the file first keeps a summary left by the previous case from passing the
            // check below.
            QFile::remove(summary);
            const ToolRun counted = run(encoding + QStringList{QStringLiteral("--summary"), summary} + c.arguments);
            ASSERT_EQ(counted.status, 0) << counted.err.toStdString();
            // Compared with == so a mismatch in the large threaded output reports one line instead
            // of printing both outputs.
            EXPECT_TRUE(counted.out == plain.out) << "the rows changed";
            EXPECT_EQ(counted.err, plain.err);
            const QByteArray expected = summaryOf(c.times);
            // The summary follows --encoding: the UTF-8 expectation is converted to GBK for the
            // gbk runs.
            EXPECT_EQ(folder.readFile(QStringLiteral("summary.csv")).toStdString(),
                      (utf8 ? expected : gbkBytes(expected.constData())).toStdString());
        }
    }
}

TEST_F(LookupSummary, NoRowsGiveTheHeaderAlone)
{
    const QString summary = folder.path(QStringLiteral("summary.csv"));
    // abc holds no key, so no row is counted and only the GBK header is written.
    const ToolRun counted =
        run({QStringLiteral("--encoding"), QStringLiteral("gbk"), QStringLiteral("--summary"), summary}, "abc\n");
    ASSERT_EQ(counted.status, 0) << counted.err.toStdString();
    EXPECT_EQ(folder.readFile(QStringLiteral("summary.csv")), gbkBytes("分组,省,名称,个数,占比\r\n"));
}

TEST_F(LookupSummary, ASummaryOverAnInputOrTheOutputIsRefusedAndOneThatCannotBeWrittenFails)
{
    const QString output = folder.path(QStringLiteral("out.csv"));
    const QString noFolder = folder.path(QStringLiteral("no/such/folder/summary.csv"));
    const QString notYet = folder.path(QStringLiteral("new.csv"));
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QStringList pieces;
        bool rowsWritten; // the output file holds the rows all the same
    } cases[] = {
        {"an input",
         {QStringLiteral("--summary"), m_numbers, m_numbers},
         tools::kExitUsage,
         {QStringLiteral("summary file"), m_numbers, QStringLiteral("input")},
         false},
        {"the output",
         {QStringLiteral("-o"), notYet, QStringLiteral("--summary"), notYet, m_numbers},
         tools::kExitUsage,
         {QStringLiteral("summary file"), notYet, QStringLiteral("output")},
         false},
        {"both on standard output",
         {QStringLiteral("--summary"), QStringLiteral("-"), m_numbers},
         tools::kExitUsage,
         {QStringLiteral("standard output")},
         false},
        {"no name", {QStringLiteral("--summary="), m_numbers}, tools::kExitUsage, {QStringLiteral("--summary")}, false},
        {"a folder that is not there",
         {QStringLiteral("-o"), output, QStringLiteral("--summary"), noFolder, m_numbers},
         tools::kExitIo,
         {QStringLiteral("summary.csv"), QStringLiteral("No such file")},
         true},
        {"a full disk",
         {QStringLiteral("-o"), output, QStringLiteral("--summary"), QStringLiteral("/dev/full"), m_numbers},
         tools::kExitIo,
         {QStringLiteral("/dev/full"), QStringLiteral("No space left")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is deleted each time so the exists check below reflects this case alone.
        QFile::remove(output);
        const ToolRun failed = run(c.arguments, kNumbers);
        EXPECT_FALSE(failed.crashed);
        EXPECT_EQ(failed.status, c.status);
        // Every refusal or failure is a single line on standard error.
        EXPECT_EQ(failed.err.count('\n'), 1) << failed.err.toStdString();
        EXPECT_TRUE(failed.err.startsWith("tarvel-lookup: ")) << failed.err.toStdString();
        for (const QString& piece : c.pieces) {
            EXPECT_TRUE(QString::fromUtf8(failed.err).contains(piece)) << failed.err.toStdString();
        }
        // Usage errors stop before any row is written; a summary that fails on write leaves the
        // rows' output file in place.
        EXPECT_EQ(QFile::exists(output), c.rowsWritten);
        // notYet is never created, even in the case that names it as both output and summary.
        EXPECT_FALSE(QFile::exists(notYet));
    }
    // Standard output may take the summary while the rows go to a file.
    const ToolRun toStandardOutput = run({QStringLiteral("--encoding"), QStringLiteral("utf-8"), QStringLiteral("-o"),
                                          output, QStringLiteral("--summary"), QStringLiteral("-"), m_numbers});
    EXPECT_EQ(toStandardOutput.status, 0) << toStandardOutput.err.toStdString();
    EXPECT_EQ(toStandardOutput.out.toStdString(), summaryOf(1).toStdString());
}
