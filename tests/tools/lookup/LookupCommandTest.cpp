// tarvel-lookup as a user runs it: a fixture database, inputs as files and standard input,
// and the output compared byte for byte with the export's CSV of the same rows.
#include "support/LookupTool.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <QLocale>
#include <QRandomGenerator>

using namespace tarvel::testsupport;

namespace {

// 1380000..1380999 one record; 1390000 held by two overlapping records (the second with a
// comma and a quote in its texts); 1390001..1390009 by the second only.
std::string fixtureSql()
{
    return std::string(kIndexedSchema) + "insert into TMobile values(1380000, 1380999, '北京市', '北京市', '中国移动');"
                                         "insert into TMobile values(1390000, 1390000, '广东省', '广州市', '中国联通');"
                                         "insert into TMobile values(1390000, 1390009, '广东省', '深圳,市', '中\"国');";
}

const char* const kHeader = "手机,省,市,类型\r\n";
const char* const kBeijing = ",\"北京市\",\"北京市\",\"中国移动\"\r\n";
const char* const kGuangzhou = ",\"广东省\",\"广州市\",\"中国联通\"\r\n";
const char* const kShenzhen = ",\"广东省\",\"深圳市\",\"中\"\"国\"\r\n";
const char* const kMiss = ",\"\",\"\",\"\"\r\n";

std::string row(const std::string& key, const char* tail)
{
    return "\"" + key + "\"" + tail;
}

class LookupCommand : public ::testing::Test {
protected:
    void SetUp() override { m_db = folder.makeDatabase(fixtureSql()); }

    ToolRun run(QStringList arguments, const QByteArray& input = {})
    {
        arguments.prepend(m_db);
        arguments.prepend(QStringLiteral("--db"));
        return runLookupTool(arguments, input);
    }

    FixtureFolder folder;

private:
    QString m_db;
};

TEST_F(LookupCommand, LinesBecomeKeysAsInTheInputList)
{
    const struct {
        const char* name;
        QByteArray input;
        std::string expected; // UTF-8, after the header
    } cases[] = {
        {"one record", "13800001234\n", row("13800001234", kBeijing)},
        {"overlapping records in stored order", "13900001234\n",
         row("13900001234", kGuangzhou) + row("13900001234", kShenzhen)},
        {"CR LF, CR and no last line end", "13800001234\r\n13800005678\r13900051234",
         row("13800001234", kBeijing) + row("13800005678", kBeijing) + row("13900051234", kShenzhen)},
        {"a miss is listed with empty texts", "13700000000\n", row("13700000000", kMiss)},
        {"blank and short lines give no key", "\n\n  \nab\n\r\n", ""},
        {"a prefix that is not a number gives no row", "1380x001234\n", ""},
        {"everything before the first 1 is dropped", "+86 13800001234\n0086-13900091234\n",
         row("13800001234", kBeijing) + row("13900091234", kShenzhen)},
        {"a short number is filled up with zeros", "1380001\n", row("13800010000", kBeijing)},
        {"text after the number stays in the key", "13800001234 Zhang, \"Li\"\n",
         "\"13800001234 Zhang \"\"Li\"\"\"" + std::string(kBeijing)},
        {"input order is kept", "13900001234\n13700000000\n13800001234\n",
         row("13900001234", kGuangzhou) + row("13900001234", kShenzhen) + row("13700000000", kMiss) +
             row("13800001234", kBeijing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun result = run({}, c.input);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, gbkBytes(kHeader) + gbkBytes(c.expected.c_str()));
    }
}

TEST_F(LookupCommand, GbkByDefaultUtf8OnRequest)
{
    // A GBK input line with Chinese after the number, as the clipboard gives it.
    const ToolRun gbk = run({}, gbkBytes("13800001234 张三\n"));
    EXPECT_EQ(gbk.status, 0);
    EXPECT_EQ(gbk.out, gbkBytes(kHeader) + gbkBytes(("\"13800001234 张三\"" + std::string(kBeijing)).c_str()));

    const ToolRun utf8 = run({QStringLiteral("--utf8")}, "13800001234 张三\n13900001234\n");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.out.toStdString(), std::string(kHeader) + "\"13800001234 张三\"" + kBeijing +
                                          row("13900001234", kGuangzhou) + row("13900001234", kShenzhen));
}

// The encoding follows the locale's character set unless --encoding (or --utf8) names one.
TEST_F(LookupCommand, EncodingByLocaleOrByName)
{
    const QByteArray gbkOut = gbkBytes(kHeader) + gbkBytes(("\"13800001234 张三\"" + std::string(kBeijing)).c_str());
    const QByteArray utf8Out = QByteArray(kHeader) + "\"13800001234 张三\"" + kBeijing;
    const struct {
        const char* locale;
        QStringList arguments;
        bool utf8;
    } cases[] = {
        {"C", {}, false},
        {"C.UTF-8", {}, true},
        {"C.UTF-8", {QStringLiteral("--encoding"), QStringLiteral("gbk")}, false},
        {"C", {QStringLiteral("--encoding"), QStringLiteral("utf-8")}, true},
        {"C", {QStringLiteral("--encoding=UTF-8")}, true},
        {"C", {QStringLiteral("--utf8")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.arguments.join(u' ').toStdString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        process.setProcessEnvironment(environment);
        process.start(lookupToolPath(), QStringList{QStringLiteral("--db"), folder.path(QStringLiteral("myid.mdb")),
                                                    QStringLiteral("-q")} +
                                            c.arguments);
        ASSERT_TRUE(process.waitForStarted());
        process.write(c.utf8 ? QByteArray("13800001234 张三\n") : gbkBytes("13800001234 张三\n"));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.readAllStandardOutput(), c.utf8 ? utf8Out : gbkOut);
    }

    const ToolRun unknown = run({QStringLiteral("--encoding"), QStringLiteral("latin1")}, "13800001234\n");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    const ToolRun contradiction =
        run({QStringLiteral("--utf8"), QStringLiteral("--encoding"), QStringLiteral("gbk")}, "13800001234\n");
    EXPECT_EQ(contradiction.status, 2);
}

TEST_F(LookupCommand, ExtractTakesNumbersOutOfAnyText)
{
    // The clipboard import's rule: 11 digits counted from the first digit other than "0";
    // longer runs give nothing; a run that does not start with "1" still becomes a key.
    const QByteArray text = gbkBytes("客户 13800001234,或013900001234;不是1380000123456,编号23800001234。");
    const ToolRun result = run({QStringLiteral("--extract")}, text);
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, gbkBytes(kHeader) + gbkBytes((row("13800001234", kBeijing) + row("13900001234", kGuangzhou) +
                                                        row("13900001234", kShenzhen) + row("12340000000", kMiss))
                                                           .c_str()));
}

TEST_F(LookupCommand, FilesAndStandardInputInTheOrderNamed)
{
    const QString first = folder.writeFile(QStringLiteral("a.txt"), "13800001234\n");
    const QString second = folder.writeFile(QStringLiteral("b.txt"), "13700000000");
    const ToolRun result = run({first, QStringLiteral("-"), second}, "13900051234\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.out,
        gbkBytes(kHeader) +
            gbkBytes(
                (row("13800001234", kBeijing) + row("13900051234", kShenzhen) + row("13700000000", kMiss)).c_str()));
    EXPECT_EQ(result.err.toStdString(), "tarvel-lookup: 3 numbers, 3 rows, 1 not found\n");

    // To a file: nothing on standard output, an old file replaced, the summary as before.
    folder.writeFile(QStringLiteral("out.csv"), "old contents that are longer than the new ones, much longer\n");
    const ToolRun toFile = run({QStringLiteral("-o"), folder.path(QStringLiteral("out.csv")), first});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_EQ(folder.readFile(QStringLiteral("out.csv")),
              gbkBytes(kHeader) + gbkBytes(row("13800001234", kBeijing).c_str()));

    const ToolRun quiet = run({QStringLiteral("-q"), first});
    EXPECT_TRUE(quiet.err.isEmpty());
}

TEST_F(LookupCommand, LinesAcrossReadBlocksAreWhole)
{
    // The reader takes 256 KiB at a time: put a key across the first boundary and a CR LF
    // across the second; neither may split a line or make an empty one.
    constexpr int kBlock = 256 * 1024;
    QByteArray input;
    const QByteArray filler = "13800001234\n";
    while (input.size() + filler.size() <= kBlock - 5) {
        input += filler;
    }
    input += QByteArray(kBlock - 5 - input.size(), '\n');
    input += "13900051234\n"; // starts 5 bytes before the boundary
    while (input.size() + filler.size() <= 2 * kBlock - 12) {
        input += filler;
    }
    input += QByteArray(2 * kBlock - 12 - input.size(), '\n');
    input += "13700000000\r\n"; // its CR is the last byte of the second block
    input += "13800001234";
    const int fillers = input.count("13800001234\n") + 1;
    const QString file = folder.writeFile(QStringLiteral("big.txt"), input);

    const ToolRun result = run({file});
    EXPECT_EQ(result.status, 0);
    const QByteArray expectedRow = gbkBytes(row("13800001234", kBeijing).c_str());
    EXPECT_EQ(result.out.count(expectedRow), fillers);
    EXPECT_EQ(result.out.count(gbkBytes(row("13900051234", kShenzhen).c_str())), 1);
    EXPECT_EQ(result.out.count(gbkBytes(row("13700000000", kMiss).c_str())), 1);
    // Only the padding's empty lines are skipped, no line made by a split CR LF.
    int padding = 0;
    for (qsizetype i = 1; i < input.size(); ++i) {
        padding += input[i] == '\n' && input[i - 1] == '\n' ? 1 : 0;
    }
    ASSERT_GT(padding, 0);
    EXPECT_NE(result.err.indexOf(QByteArray(QByteArray::number(padding) + " lines skipped")), -1)
        << result.err.toStdString();
}

// Several megabytes of every kind of line, with a CR LF, long lines and a line of exactly the
// longest length planted across read-block boundaries.
struct MixedInput {
    QByteArray bytes;
    int keys = 0;      // lines that give a key
    int skipped = 0;   // lines that give none
    int longLines = 0; // lines over 4 KiB
};

MixedInput mixedInput(bool utf8)
{
    constexpr int kBlock = 256 * 1024;
    const struct {
        const char* text;
        bool key;
    } kinds[] = {{"13800001234", true},
                 {"13900001234", true},
                 {"13700000000", true},
                 {"1380000", true},
                 {"12", false},
                 {"abc", false},
                 {"", false},
                 {"+86 138 0000 1234", true},
                 {"张三 13800001234", true},
                 {"1390000,12", true},
                 {"1380000\"1", true},
                 {"电话：13900051234；", true},
                 {"0086-13800009999", true}};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    QRandomGenerator random(20261214);
    MixedInput made;
    QByteArray& input = made.bytes;
    const auto add = [&](const QByteArray& line, const char* end, bool key) {
        if (line.isEmpty() && end[0] == '\n' && input.endsWith('\r')) {
            // The LF ends the line of the CR before it: no line of its own.
            input += end;
            return;
        }
        input += utf8 ? line : gbkBytes(line.constData());
        input += end;
        (key ? made.keys : made.skipped) += 1;
    };
    const auto addLong = [&](const QByteArray& line, const char* end) {
        input += line;
        input += end;
        ++made.longLines;
    };
    // Empty lines up to size; after a CR the first LF only ends its line.
    const auto fillTo = [&](qsizetype size) {
        while (input.size() < size - 40) {
            const auto& kind = kinds[random.bounded(static_cast<quint32>(std::size(kinds)))];
            add(kind.text, ends[random.bounded(3u)], kind.key);
        }
        const bool afterCr = input.endsWith('\r');
        made.skipped += static_cast<int>(size - input.size()) - (afterCr ? 1 : 0);
        input += QByteArray(size - input.size(), '\n');
    };
    fillTo(kBlock - 12);
    add("13800001234", "\r\n", true); // its CR is the first block's last byte, its LF the second's first
    fillTo(2 * kBlock - 2000);
    addLong(QByteArray(5000, '1'), "\n"); // a long line across the second boundary
    fillTo(4 * kBlock - 4097);
    add(QByteArray(4096, '7'), "\r\n", false); // exactly the longest line, its CR last in the fourth block
    fillTo(5 * kBlock - 6000);
    addLong(QByteArray(6000 - 1, '8'), "\r\n"); // a long line whose CR is the last byte of the fifth block
    fillTo(6 * kBlock - 100);
    addLong(QByteArray(kBlock + 500, '9'), "\r"); // a long line over a whole block
    fillTo(12 * kBlock + 77);
    add("13900001234", "", true); // the last line has no end
    return made;
}

TEST_F(LookupCommand, AllThreadsWriteTheBytesOfOne)
{
    for (const bool utf8 : {false, true}) {
        const MixedInput mixed = mixedInput(utf8);
        const QByteArray& input = mixed.bytes;
        const QString file = folder.writeFile(QStringLiteral("mixed.txt"), input);
        const QStringList encoding{QStringLiteral("--encoding"),
                                   utf8 ? QStringLiteral("utf-8") : QStringLiteral("gbk")};
        const ToolRun single = run(encoding + QStringList{QStringLiteral("--threads"), QStringLiteral("1"), file});
        ASSERT_EQ(single.status, 0) << single.err.toStdString();
        // Every line counted once, whatever the blocks did to it.
        const auto grouped = [](int n) { return QLocale(QLocale::English).toString(n).toUtf8(); };
        EXPECT_TRUE(single.err.startsWith(QByteArray("tarvel-lookup: " + grouped(mixed.keys) + " numbers,")))
            << single.err.toStdString();
        for (const QByteArray& part : {QByteArray(grouped(mixed.skipped) + " lines skipped"),
                                       QByteArray(grouped(mixed.longLines) + " lines longer than 4 KiB skipped")}) {
            EXPECT_NE(single.err.indexOf(part), -1) << single.err.toStdString() << " lacks " << part.toStdString();
        }
        EXPECT_GT(single.out.count("\"13900001234\""), 2);
        EXPECT_TRUE(single.out.endsWith(utf8 ? QByteArray(row("13900001234", kShenzhen).c_str())
                                             : gbkBytes(row("13900001234", kShenzhen).c_str())));
        for (const char* threads : {"2", "3"}) {
            SCOPED_TRACE(std::string(utf8 ? "utf-8, " : "gbk, ") + threads + " threads");
            const ToolRun fromFile =
                run(encoding + QStringList{QStringLiteral("--threads"), QString::fromLatin1(threads), file});
            EXPECT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
            EXPECT_TRUE(fromFile.out == single.out);
            EXPECT_EQ(fromFile.err, single.err);
            // Files are cut apart: no line runs from one into the next.
            const ToolRun twice =
                run(encoding + QStringList{QStringLiteral("--threads"), QString::fromLatin1(threads), file, file});
            EXPECT_EQ(twice.status, 0) << twice.err.toStdString();
            EXPECT_TRUE(twice.out == single.out + single.out.mid(single.out.indexOf("\r\n") + 2));
            // A pipe hands the bytes on in pieces of its own size.
            const ToolRun fromPipe =
                run(encoding + QStringList{QStringLiteral("--threads"), QString::fromLatin1(threads)}, input);
            EXPECT_EQ(fromPipe.status, 0) << fromPipe.err.toStdString();
            EXPECT_TRUE(fromPipe.out == single.out);
            EXPECT_EQ(fromPipe.err, single.err);
        }
    }
}

TEST_F(LookupCommand, ChunksWhoseRowsOutgrowTheirBufferStayInOrder)
{
    // "139" makes a key of two records: 4 bytes of input give about 90 of rows, so a chunk's
    // rows pass what a thread gathers and part of them is written early, in its turn.
    QByteArray input;
    for (int i = 0; input.size() < 2 * 1024 * 1024; ++i) {
        input +=
            i % 1000 == 0 ? QByteArray("1380000" + QByteArray::number(1000 + i % 9000) + "\n") : QByteArray("139\n");
    }
    const QString file = folder.writeFile(QStringLiteral("short.txt"), input);
    const ToolRun single = run({QStringLiteral("--threads"), QStringLiteral("1"), file});
    ASSERT_EQ(single.status, 0) << single.err.toStdString();
    EXPECT_GT(single.out.size(), 40 * 1024 * 1024);
    for (const char* threads : {"2", "3"}) {
        const ToolRun parallel = run({QStringLiteral("--threads"), QString::fromLatin1(threads), file});
        EXPECT_EQ(parallel.status, 0) << parallel.err.toStdString();
        EXPECT_TRUE(parallel.out == single.out) << threads << " threads";
        EXPECT_EQ(parallel.err, single.err);
    }
}

TEST_F(LookupCommand, BinaryInputNeverCrashes)
{
    QRandomGenerator random(20261213);
    for (int round = 0; round < 4; ++round) {
        QByteArray junk(256 * 1024, '\0');
        for (char& c : junk) {
            // Mostly digits and line ends, so that keys of every shape come out of it.
            const quint32 pick = random.bounded(16);
            c = pick < 8    ? static_cast<char>('0' + random.bounded(10))
                : pick < 10 ? '\n'
                : pick < 11 ? '\r'
                            : static_cast<char>(random.bounded(256));
        }
        for (const QStringList& mode :
             {QStringList{}, QStringList{QStringLiteral("--extract")}, QStringList{QStringLiteral("--utf8")}}) {
            const ToolRun result = run(mode, junk);
            EXPECT_FALSE(result.crashed);
            EXPECT_EQ(result.status, 0) << result.err.toStdString();
            EXPECT_TRUE(result.out.startsWith(
                mode.isEmpty() || mode[0] != QStringLiteral("--utf8") ? gbkBytes(kHeader) : QByteArray(kHeader)));
            EXPECT_TRUE(result.out.endsWith("\r\n"));
        }
    }
}

} // namespace
