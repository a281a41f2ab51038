// The window and tarvel-lookup answer alike: the same keys looked up by the real main window
// and exported as CSV give the same bytes as the tool's output, keys that neither can answer
// included (kept with empty texts by both); numbers written in groups or behind a country code
// become the same keys in the input list and in the tool, and the same numbers in the
// clipboard's import, the import of files and --extract.
#include "support/LookupTool.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "app/export/CsvWriter.h"
#include "app/import/FileImport.h"
#include "app/stats/TFStats.h"
#include "core/key/NormalizeNumber.h"
#include "core/web/WebLookup.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/sqlite/Connection.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

using namespace std::string_literals;
using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

// Overlaps, a range past the last prefix, bounds stored as reals and as texts, missing bounds
// and texts, texts the CSV rule changes.
std::string oddRecords()
{
    return "insert into TMobile values(1300000, 1300009, '甲省', '甲市', '中国移动');"
           "insert into TMobile values(1300005, 1300005, '乙省', ' ', '中国联通');"
           "insert into TMobile values(1300005, 1300100, '丙省', '丙市', '中国电信');"
           "insert into TMobile values(1300200.5, 1300203.5, '实数', '实数', 'x');"
           "insert into TMobile values('abc', 1300400, '文字下界', '', '');"
           "insert into TMobile values(null, 1300500, '无下界', '', '');"
           "insert into TMobile values(1999990, 2500000, '末尾', '末尾', 'y');"
           "insert into TMobile values(1300700, 1300700, 'O''Brien, \"q\"', ',', '\"');";
}

// A key in each of these prefixes: every kind of odd record, and misses.
std::vector<std::string> oddKeys()
{
    std::vector<std::string> keys;
    for (const long long prefix : {1300000LL, 1300004LL, 1300005LL, 1300006LL, 1300100LL, 1300101LL, 1300200LL,
                                   1300201LL, 1300203LL, 1300204LL, 1300300LL, 1300301LL, 1300350LL, 1300400LL,
                                   1300401LL, 1300500LL, 1300600LL, 1300700LL, 1999989LL, 1999990LL, 1999999LL}) {
        keys.push_back(std::to_string(prefix) + "1234");
    }
    return keys;
}

class WindowAgreement : public MainWindowFixture {
protected:
    WindowAgreement() { keepWindowHidden(); }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The window's misses go to a port where nothing listens: kept with empty texts, as the
        // tool keeps them without --web.
        core::webLookupSettings().searchUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/web?query=";
        // Nothing for the timers to take: the window answers only the keys given here.
        form->Memo1->clearLines();
    }

    // How the window's local step reads the table: its select, or the run's in-memory index
    // that 开始 reads.
    enum class Read { Select, Index };

    // The window's rows for keys (ascending, so its number order is the input order) as the
    // CSV export writes them.
    QByteArray windowCsv(const QString& database, const std::vector<std::string>& keys, Read read = Read::Select)
    {
        form->ADOConnection1->setConnectionString("Data Source=" + QFile::encodeName(database).toStdString());
        if (read == Read::Index) {
            app::BatchRun::StartSettings settings;
            settings.searchUrl = core::webLookupSettings().searchUrl;
            settings.connectionString = form->ADOConnection1->connectionString();
            settings.databaseFile = QFile::encodeName(database).toStdString();
            form->batch().start(settings);
            EXPECT_TRUE(form->batch().hasIndex());
        }
        for (const std::string& key : keys) {
            form->LookupLocal(key);
        }
        EXPECT_TRUE(workersDone());
        QCoreApplication::processEvents();
        std::string csv;
        exporting::buildCsv(*form->LVUsers->items(), csv);
        return QByteArray::fromStdString(csv);
    }

    static QByteArray toolCsv(const QString& database, const std::vector<std::string>& keys)
    {
        QByteArray input;
        for (const std::string& key : keys) {
            input += QByteArray::fromStdString(key) + '\n';
        }
        const ToolRun run = runLookupTool({QStringLiteral("--db"), database, QStringLiteral("-q")}, input);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run.out;
    }

    // The statistics window's CSV of the rows the window holds, saved through its save dialog.
    QByteArray windowSummary()
    {
        form->showStatistics();
        const QString path = folder.path(QStringLiteral("window-summary.csv"));
        dialogs().saveAnswers = {path};
        FStats->saveCsv();
        return folder.readFile(QStringLiteral("window-summary.csv"));
    }

    // The tool's summary file of keys, in GBK as the window writes it.
    QByteArray toolSummary(const QString& database, const std::vector<std::string>& keys)
    {
        QByteArray input;
        for (const std::string& key : keys) {
            input += QByteArray::fromStdString(key) + '\n';
        }
        const QString path = folder.path(QStringLiteral("tool-summary.csv"));
        const ToolRun run =
            runLookupTool({QStringLiteral("--db"), database, QStringLiteral("-q"), QStringLiteral("--encoding"),
                           QStringLiteral("gbk"), QStringLiteral("--summary"), path},
                          input);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return folder.readFile(QStringLiteral("tool-summary.csv"));
    }

    FixtureFolder folder;
};

TEST_F(WindowAgreement, OddRecordsGiveTheSameRows)
{
    const std::string plainOnly = "insert into TMobile values(1300300, 'abc', '文字上界', '', '');"
                                  "insert into TMobile values(1300600, null, null, null, null);";
    // Ranges learned one prefix at a time, with and without the index (which refuses a range
    // whose upper bound is a text or missing).
    const std::vector<std::string> keys = oddKeys();
    for (const char* schema : {kPlainSchema, kIndexedSchema}) {
        SCOPED_TRACE(schema == kPlainSchema ? "plain table" : "with the index");
        form->LVUsers->items()->clear();
        form->ADOConnection1->close();
        const QString database =
            folder.makeDatabase(std::string(schema) + oddRecords() + (schema == kPlainSchema ? plainOnly : ""));
        const QByteArray tool = toolCsv(database, keys);
        for (const Read read : {Read::Select, Read::Index}) {
            SCOPED_TRACE(read == Read::Select ? "the select" : "the index");
            form->LVUsers->items()->clear();
            form->ADOConnection1->close();
            const QByteArray window = windowCsv(database, keys, read);
            EXPECT_GT(window.count('\n'), 10);
            EXPECT_EQ(tool, window);
        }
    }
}

TEST_F(WindowAgreement, TheGeneratedDatabaseGivesTheSameRows)
{
    // A key in every 97th prefix over the whole table the build generates.
    const QString generated = QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/myid.mdb");
    const QString database = folder.path(QStringLiteral("myid.mdb"));
    ASSERT_TRUE(QFile::copy(generated, database));
    std::vector<std::string> keys;
    for (long long prefix = 1300000; prefix <= 1999999; prefix += 97) {
        keys.push_back(std::to_string(prefix) + "0000");
    }
    const QByteArray tool = toolCsv(database, keys);
    for (const Read read : {Read::Select, Read::Index}) {
        SCOPED_TRACE(read == Read::Select ? "the select" : "the index");
        form->LVUsers->items()->clear();
        form->ADOConnection1->close();
        const QByteArray window = windowCsv(database, keys, read);
        EXPECT_GT(window.count('\n'), 2000);
        EXPECT_EQ(tool, window);
    }
}

TEST_F(WindowAgreement, TheSummaryFileIsTheStatisticsWindowsCsv)
{
    // The odd records, then a key in every 997th prefix of the generated table.
    const QString odd = folder.makeDatabase(std::string(kIndexedSchema) + oddRecords(), QStringLiteral("odd.mdb"));
    const QString generated = folder.path(QStringLiteral("myid.mdb"));
    ASSERT_TRUE(
        QFile::copy(QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/myid.mdb"), generated));
    std::vector<std::string> everyFew;
    for (long long prefix = 1300000; prefix <= 1999999; prefix += 997) {
        everyFew.push_back(std::to_string(prefix) + "0000");
    }
    for (const auto& [database, keys] : {std::pair{odd, oddKeys()}, std::pair{generated, everyFew}}) {
        SCOPED_TRACE(database.toStdString());
        form->LVUsers->items()->clear();
        form->ADOConnection1->close();
        windowCsv(database, keys);
        const QByteArray window = windowSummary();
        EXPECT_GT(window.count('\n'), 8);
        EXPECT_EQ(toolSummary(database, keys).toStdString(), window.toStdString());
    }
}

TEST_F(WindowAgreement, WrittenFormsGiveTheSameKeysAndNumbers)
{
    const QString database = folder.makeDatabase(
        std::string(kIndexedSchema) + "insert into TMobile values(1300000, 1999999, '甲省', '甲市', '中国移动');");
    form->ADOConnection1->setConnectionString("Data Source=" + QFile::encodeName(database).toStdString());
    // Keys in ascending order where they give a row, so the window's number order is the
    // input order; the rest give no row on either side. A grouped number with text behind it
    // keeps the text behind its digits.
    std::vector<std::string> inputLines;
    for (const char* line :
         {"130 0000 0001",          "+86 131-0000-0002",   "86 132 0000 0003",    "0086-133-0000-0004",
          "Tel:134 0000 0005  ",    "电话：135-0000-0006", "+8613600000007",      "137 0000 0008 5",
          "5 138 0000 0009",        "6222 0138 0013 8000", "2023 1015 1230",      "010-1234-5678",
          "139-0000-0010\t",        "+86 (140) 0000 0011", "141.0000.0012",       "142 0000 0013\t张三",
          "143 0000 0014 张三",     "144-0000-0015,",      "145 0000 0016.00 元", "14600000017.5",
          "１４７００００００１８", "(148)0000 0019",      "149.0000.0020.5"}) {
        inputLines.push_back(platform::gbk::fromUtf8(line));
    }
    setLines(inputLines);
    form->Timer1Timer(); // fewer than 51 lines: one tick takes them all
    ASSERT_TRUE(workersDone());
    QCoreApplication::processEvents();
    std::string window;
    exporting::buildCsv(*form->LVUsers->items(), window);
    EXPECT_EQ(QByteArray::fromStdString(window).count('\n'), 15);
    EXPECT_EQ(toolCsv(database, inputLines), QByteArray::fromStdString(window));

    // The clipboard's import (a GBK scratch file), the import of files (in GBK and in UTF-8) and
    // --extract over the same texts.
    const char* const text = "客户 +86 186-0797-2307，李四 138 0013 8000。订单 8613800138000 "
                             "+8613900001111 008615000002222 2023-10-15 6222 0138 0013 8000 "
                             "137-1234-5678 139-2345-6789\n131 1111 2222 132 3333 4444 17712345678\n"
                             "金额 13800138000.5 元，138 0013 8000.00 元；+86 (151) 0000 1111，152.0000.2222。"
                             "１５３００００３３３３，154 0000 4444\t张三\n155-0000-5555,";
    const std::vector<std::string> expected = {"18607972307", "13800138000", "13900001111", "15000002222",
                                               "13712345678", "13923456789", "17712345678", "15100001111",
                                               "15200002222", "15300003333", "15400004444", "15500005555"};
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    form->suiButton2->click();
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(lines(), expected);
    std::remove(QFile::encodeName(platform::applicationFolder() + QStringLiteral("ClipboardTel.htm")).constData());
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "GBK");
        form->Memo1->clearLines();
        const QString file = folder.writeFile(QStringLiteral("text.txt"), utf8 ? QByteArray(text) : gbkBytes(text));
        import::importFiles(*form->Memo1, *form->StatusBar1, {file});
        const ToolRun tool =
            runLookupTool({QStringLiteral("--db"), database, QStringLiteral("-q"), QStringLiteral("--extract"), file});
        EXPECT_EQ(tool.status, 0) << tool.err.toStdString();
        std::vector<std::string> toolNumbers;
        for (const QByteArray& row : tool.out.split('\n').mid(1)) {
            if (!row.isEmpty()) {
                toolNumbers.push_back(row.mid(1, 11).toStdString());
            }
        }
        EXPECT_EQ(lines(), expected);
        EXPECT_EQ(toolNumbers, expected);
    }
}

TEST_F(WindowAgreement, ControlCharactersEndTheKeyInBoth)
{
    const QString database = folder.makeDatabase(
        std::string(kIndexedSchema) + "insert into TMobile values(1300000, 1999999, '甲省', '甲市', '中国移动');");
    form->ADOConnection1->setConnectionString("Data Source=" + QFile::encodeName(database).toStdString());
    // In ascending order of their keys where they give a row, as above.
    std::vector<std::string> inputLines;
    for (const std::string& line :
         {"13000130000\0tail"s, "13100131000\x1b[0m"s, "\x1b[0m13200132000"s,
          "133\0"
          "00133999"s,
          "13300133000\x01\x02"s, "13400134000\x7f\x7f"s, "135 0013 5000\x1b[K"s, "13600136000\tZhang San"s,
          "\t13700137000\t北京\t"s, "13800138000\tname\0junk"s, "13900139000 张三\x1b李四"s, "\0\x01\x7f"s,
          "1\x1b"
          "3800138000"s}) {
        inputLines.push_back(platform::gbk::fromUtf8(line));
    }
    setLines(inputLines);
    // The input list holds the lines as they were given, control characters included.
    ASSERT_EQ(lines(), inputLines);
    form->Timer1Timer();
    ASSERT_TRUE(workersDone());
    QCoreApplication::processEvents();
    std::string window;
    exporting::buildCsv(*form->LVUsers->items(), window);
    EXPECT_EQ(QByteArray::fromStdString(window).count('\n'), 12);
    EXPECT_EQ(toolCsv(database, inputLines), QByteArray::fromStdString(window));
    for (const char c : window) {
        EXPECT_FALSE(core::endsKey(c)) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

} // namespace
