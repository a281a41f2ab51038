// The window and tarvel-lookup answer alike: the same keys looked up by the real main window
// and exported as CSV give the same bytes as the tool's output, keys that neither can answer
// included (kept with empty texts by both).
#include "support/LookupTool.h"
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "core/WebLookup.h"
#include "export/CsvWriter.h"
#include "platform/events/WorkerThread.h"
#include "platform/sqlite/Connection.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <memory>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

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

    // The window's rows for keys (ascending, so its number order is the input order) as the
    // CSV export writes them.
    QByteArray windowCsv(const QString& database, const std::vector<std::string>& keys)
    {
        form->ADOConnection1->setConnectionString("Data Source=" + QFile::encodeName(database).toStdString());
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

    FixtureFolder folder;
};

TEST_F(WindowAgreement, OddRecordsGiveTheSameRows)
{
    // Overlaps, a range past the last prefix, bounds stored as reals and as texts, missing
    // bounds and texts, and ranges learned one prefix at a time, with and without the index
    // (which refuses a range whose upper bound is a text or missing).
    const std::string records = "insert into TMobile values(1300000, 1300009, '甲省', '甲市', '中国移动');"
                                "insert into TMobile values(1300005, 1300005, '乙省', ' ', '中国联通');"
                                "insert into TMobile values(1300005, 1300100, '丙省', '丙市', '中国电信');"
                                "insert into TMobile values(1300200.5, 1300203.5, '实数', '实数', 'x');"
                                "insert into TMobile values('abc', 1300400, '文字下界', '', '');"
                                "insert into TMobile values(null, 1300500, '无下界', '', '');"
                                "insert into TMobile values(1999990, 2500000, '末尾', '末尾', 'y');"
                                "insert into TMobile values(1300700, 1300700, 'O''Brien, \"q\"', ',', '\"');";
    const std::string plainOnly = "insert into TMobile values(1300300, 'abc', '文字上界', '', '');"
                                  "insert into TMobile values(1300600, null, null, null, null);";
    std::vector<std::string> keys;
    for (const long long prefix : {1300000LL, 1300004LL, 1300005LL, 1300006LL, 1300100LL, 1300101LL, 1300200LL,
                                   1300201LL, 1300203LL, 1300204LL, 1300300LL, 1300301LL, 1300350LL, 1300400LL,
                                   1300401LL, 1300500LL, 1300600LL, 1300700LL, 1999989LL, 1999990LL, 1999999LL}) {
        keys.push_back(std::to_string(prefix) + "1234");
    }
    for (const char* schema : {kPlainSchema, kIndexedSchema}) {
        SCOPED_TRACE(schema == kPlainSchema ? "plain table" : "with the index");
        form->LVUsers->items()->clear();
        form->ADOConnection1->close();
        const QString database =
            folder.makeDatabase(std::string(schema) + records + (schema == kPlainSchema ? plainOnly : ""));
        const QByteArray window = windowCsv(database, keys);
        EXPECT_GT(window.count('\n'), 10);
        const QByteArray tool = toolCsv(database, keys);
        EXPECT_EQ(tool, window);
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
    const QByteArray window = windowCsv(database, keys);
    EXPECT_GT(window.count('\n'), 2000);
    const QByteArray tool = toolCsv(database, keys);
    EXPECT_EQ(tool, window);
}

} // namespace
