// The batch pump and the local answer on the real window: Start, ticks of 51 lines, the
// counters and status texts, the timers, and the prefix table as a real SQLite file.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "support/LoopbackServer.h"

#include <httplib.h>

#include "app/TFMain.h"
#include "app/ThQueryHq.h"
#include "core/web/WebLookup.h"
#include "platform/events/Timer.h"
#include "platform/files/Paths.h"
#include "platform/sqlite/Connection.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// A window whose program folder is a temporary folder holding the test's own myid.mdb.
class BatchPump : public testsupport::MainWindowFixture {
protected:
    BatchPump() { useOwnProgramFolder(); }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Misses go to a search that answers every page with an error status: their fetches
        // fail at once, and an answer of the server keeps the run asking the web.
        m_search.get("/web", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        m_search.start();
        core::webLookupSettings().searchUrl = m_search.base() + "/web?query=";
    }

    // Every prefix from 1300000 to 1999999 answers with one record; 1380050 with two.
    void makeStandardDatabase()
    {
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                     "insert into TMobile values(1300000, 1999999, '广东省', '深圳市', '中国移动');"
                     "insert into TMobile values(1380050, 1380050, '广东省', '广州市', '中国移动');"
                     "delete from TMobile where HB = 1300000;"
                     "insert into TMobile values(1300000, 1389999, '广东省', '深圳市', '中国移动');"
                     "insert into TMobile values(1391000, 1999999, '广东省', '深圳市', '中国移动');");
        // 1390000..1390999 is held by no record: keys there miss.
    }

    static void waitForWorkers()
    {
        ASSERT_TRUE(workersDone(10000));
        QCoreApplication::processEvents();
    }

    int rows() const { return form->LVUsers->items()->count(); }

    // A table that holds no prefix: every key misses.
    void makeEmptyDatabase()
    {
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);");
    }

    // Lookups of an earlier batch that are still open keep the count at 2 or more, so no
    // answer of this test arms the second timer and only the ticks the test runs take lines.
    void holdLookupsOpen() { form->PendingCount = kHeldOpen; }
    static constexpr int kHeldOpen = 1000;

    testsupport::LoopbackServer m_search;
};

std::vector<std::string> numbers(int count, long long first = 13800000000LL)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::to_string(first + i * 1000000LL));
    }
    return out;
}

// Status panel 0 up to what follows the count.
std::string countText(const std::string& panel)
{
    return panel.substr(0, panel.find("  "));
}

} // namespace

TEST_F(BatchPump, TicksTakeFiftyOneLinesEach)
{
    // Every key misses and its fetch fails: each is kept as a row of empty texts.
    makeEmptyDatabase();
    holdLookupsOpen();
    setLines(numbers(120, 13000000000LL));
    const int localBefore = app::ThQueryHq::startedCount(app::QueryMode::Local);
    const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
    QTest::mouseClick(form->suiButton1, Qt::LeftButton);
    EXPECT_EQ(form->Memo1->lineCount(), 69);
    EXPECT_EQ(form->ProcessedCount, 51);
    EXPECT_TRUE(form->Timer1->enabled());
    form->Timer1Timer();
    EXPECT_EQ(form->Memo1->lineCount(), 18);
    form->Timer1Timer();
    EXPECT_EQ(form->Memo1->lineCount(), 0);
    EXPECT_EQ(form->ProcessedCount, 120);
    // The count; the fetches that failed meanwhile are said after it.
    EXPECT_EQ(countText(form->StatusBar1->panelText(0)), fromUtf8("处理个数:") + "120");
    waitForWorkers();
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Local) - localBefore, 120);
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web) - webBefore, 120);
    EXPECT_EQ(rows(), 120);
    EXPECT_EQ(form->PendingCount, kHeldOpen); // every failed fetch closed its key
    EXPECT_FALSE(form->Timer2->enabled());
    EXPECT_TRUE(form->Timer1->enabled());
    form->Timer1Timer(); // a tick that finds the list empty switches the pump off
    EXPECT_FALSE(form->Timer1->enabled());
}

TEST_F(BatchPump, AllAnsweredKeysGiveTheirRowsAndCloseTheCount)
{
    makeStandardDatabase();
    setLines(numbers(40, 13000000000LL));
    form->suiButton1Click();
    waitForWorkers();
    EXPECT_EQ(rows(), 40);
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "0");
}

TEST_F(BatchPump, BlankLinesCountTowardsTheTickButStartNoWorker)
{
    makeEmptyDatabase();
    std::vector<std::string> lines = numbers(60);
    for (int i = 2; i < 12; ++i) {
        lines[static_cast<size_t>(i)] = i % 2 == 0 ? "" : "ab";
    }
    holdLookupsOpen();
    setLines(lines);
    const int before = app::ThQueryHq::startedCount(app::QueryMode::Local);
    form->suiButton1Click();
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Local) - before, 41);
    // The count; the fetches that failed meanwhile are said after it.
    EXPECT_EQ(countText(form->StatusBar1->panelText(0)), fromUtf8("处理个数:") + "41");
    EXPECT_EQ(form->Memo1->lineCount(), 9);
}

TEST_F(BatchPump, StartWithAnEmptyListSwitchesThePumpOnAndItsTickOff)
{
    makeStandardDatabase();
    form->Memo1->clearLines();
    const int before = app::ThQueryHq::startedCount(app::QueryMode::Local);
    form->suiButton1Click();
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Local), before);
    EXPECT_TRUE(form->Timer1->enabled());
    Q_EMIT form->Timer1->timeout();
    EXPECT_FALSE(form->Timer1->enabled());
}

TEST_F(BatchPump, LocalAnswersAddRowsAndLowerTheOpenCount)
{
    makeStandardDatabase();
    const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
    // One record; two overlapping records; a miss; a key longer than 11 digits.
    setLines({"13800138000", "13800500000", "13900012345", "1380013800099"});
    form->suiButton1Click();
    waitForWorkers();
    platform::ListModel* list = form->LVUsers->items();
    ASSERT_EQ(list->count(), 5);
    // Sorted by number as they arrived; the long key shows whole.
    EXPECT_EQ(list->caption(0), "13800138000");
    EXPECT_EQ(list->caption(1), "1380013800099");
    EXPECT_EQ(list->caption(2), "13800500000");
    EXPECT_EQ(list->caption(3), "13800500000");
    EXPECT_EQ(list->item(0).subItems,
              (std::vector<std::string>{fromUtf8("广东省"), fromUtf8("深圳市"), fromUtf8("中国移动")}));
    std::vector<std::string> cities = {list->item(2).subItems.at(1), list->item(3).subItems.at(1)};
    std::sort(cities.begin(), cities.end());
    std::vector<std::string> expected = {fromUtf8("广州市"), fromUtf8("深圳市")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cities, expected);
    // The miss, its fetch failed, is kept with empty texts.
    EXPECT_EQ(list->caption(4), "13900012345");
    EXPECT_EQ(list->item(4).subItems, (std::vector<std::string>{"", "", ""}));
    // 4 keys dispatched; 4 records answered, the overlapping pair twice, and the miss's failed
    // fetch once more: the count drifts below zero, as the records lower it one by one.
    EXPECT_EQ(form->PendingCount, 4 - 4 - 1);
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web) - webBefore, 1);
}

TEST_F(BatchPump, AWorkerOfAnyOtherModeRunsNoStep)
{
    makeStandardDatabase();
    for (const std::int32_t mode : {2, -1, 255}) {
        const int localBefore = app::ThQueryHq::startedCount(app::QueryMode::Local);
        const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
        app::ThQueryHq::start("13800138000", static_cast<app::QueryMode>(mode));
        waitForWorkers();
        EXPECT_EQ(rows(), 0) << mode;
        EXPECT_EQ(app::ThQueryHq::startedCount(static_cast<app::QueryMode>(mode)), 0) << mode;
        EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Local), localBefore) << mode;
        EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web), webBefore) << mode;
    }
}

TEST_F(BatchPump, AnAnswerLeavingFewerThanTwoOpenArmsTheSecondTimer)
{
    makeStandardDatabase();
    setLines({"13800138000"});
    form->suiButton1Click();
    waitForWorkers();
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_TRUE(form->Timer2->enabled());
    setLines({"13800138001", "13800138002"});
    form->Timer2Timer();
    EXPECT_FALSE(form->Timer2->enabled());
    EXPECT_EQ(form->Memo1->lineCount(), 0);
    waitForWorkers();
    EXPECT_EQ(rows(), 3);
}

TEST_F(BatchPump, PrefixesTheTableCannotTakeFailSilently)
{
    makeStandardDatabase();
    const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
    setLines({"13a00138000"}); // a letter in the prefix: the select fails
    form->suiButton1Click();
    waitForWorkers();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web), webBefore);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(BatchPump, AFileWithoutTheTableAnswersNothingAndSaysNothing)
{
    makeDatabase("create table Other(x integer);");
    const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
    setLines({"13800138000", "13900138000"});
    form->suiButton1Click();
    waitForWorkers();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web), webBefore);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(BatchPump, AMissingDatabaseShowsItsErrorAndLeavesTheWindowUsable)
{
    form->ProcessedCount = 7;
    setLines({"13800138000"});
    QTest::mouseClick(form->suiButton1, Qt::LeftButton);
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
    EXPECT_NE(testsupport::dialogs().boxes[0].text.find("myid.mdb"), std::string::npos);
    EXPECT_EQ(form->ProcessedCount, 0);
    EXPECT_EQ(form->Memo1->lineCount(), 1); // no tick ran
    EXPECT_FALSE(form->Timer1->enabled());
    // Once the file is there, Start works.
    makeStandardDatabase();
    QTest::mouseClick(form->suiButton1, Qt::LeftButton);
    waitForWorkers();
    EXPECT_EQ(rows(), 1);
}

TEST_F(BatchPump, StartAgainDuringABatchRestartsTheProcessedCountOnly)
{
    makeStandardDatabase();
    form->PendingCount = 2; // two lookups of the batch still open
    setLines({"13800138001"});
    form->suiButton1Click();
    waitForWorkers();
    EXPECT_EQ(form->PendingCount, 2);
    const unsigned generation = form->ADOConnection1->generation();
    setLines({"13800138000"});
    form->suiButton1Click();
    EXPECT_EQ(form->ProcessedCount, 1);
    EXPECT_NE(form->ADOConnection1->generation(), generation); // closed and opened again
    waitForWorkers();
    EXPECT_EQ(form->PendingCount, 2);
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "2");
}

TEST_F(BatchPump, WebAnswersAreStoredOnceAndThenAnsweredLocally)
{
    makeStandardDatabase();
    form->suiButton1Click();
    waitForWorkers();
    const int before = rows();
    form->StoreWebResult("13900012345", fromUtf8("江苏-中国电信"));
    // The prefix is known now: the key is answered by the stored record, nothing is stored.
    form->StoreWebResult("13900019999", fromUtf8("江苏-another"));
    ASSERT_EQ(rows(), before + 2);
    platform::ListModel* list = form->LVUsers->items();
    for (const char* key : {"13900012345", "13900019999"}) {
        int row = 0;
        while (list->caption(row) != key) {
            ++row;
        }
        EXPECT_EQ(list->item(row).subItems, (std::vector<std::string>{fromUtf8("江苏"), " ", fromUtf8("中国电信")}));
    }
    form->LookupLocal("13900011111");
    EXPECT_EQ(rows(), before + 3);

    // No "-": the whole answer is the type; two "-": the type keeps the second one; a quote
    // is stored like any other character.
    const struct {
        const char* key;
        std::string answer;
        std::vector<std::string> subs;
    } cases[] = {
        {"13900100000", "abc", {"", " ", "abc"}},
        {"13900200000", "a-b-c", {"a", " ", "b-c"}},
        {"13900300000", "", {"", " ", ""}},
        {"13900400000", "O'Brien-x", {"O'Brien", " ", "x"}},
        {"13900500000", "p-" + std::string(300, 't'), {"p", " ", std::string(255, 't')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        form->StoreWebResult(c.key, c.answer);
        form->LookupLocal(std::string(c.key).substr(0, 7) + "9999");
        int found = 0;
        for (int i = 0; i < list->count(); ++i) {
            if (list->caption(i).compare(0, 7, std::string(c.key).substr(0, 7)) == 0) {
                EXPECT_EQ(list->item(i).subItems, c.subs);
                ++found;
            }
        }
        EXPECT_EQ(found, 2); // the web row and the local answer from the stored range
    }
}

// A lookup that fails is no longer open: it lowers the count once, shows it and arms the
// second timer as an answer does, so failures never slow the pump, in this batch or the next.
TEST_F(BatchPump, FailedLookupsLowerTheOpenCountOnceAndKeepThePumpGoing)
{
    const struct {
        const char* what;
        const char* database; // the statements that make myid.mdb
        std::vector<std::string> lines;
        bool privateTempFolder;
        int webLookups; // web workers started per Start
        int rows;       // rows added per Start: a failed fetch keeps its number with empty texts
    } cases[] = {
        {"a select the table refuses", "standard", {"13a00138000", "13b00138000"}, true, 0, 0},
        {"a file without the table", "create table Other(x integer);", {"13800138000", "13900138000"}, true, 0, 0},
        {"failed fetches", "standard", {"13900012345", "13900022345", "13900032345"}, true, 3, 3},
        {"a fetch without a private temporary folder", "standard", {"13900012345", "13900022345"}, false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(programFolder() + QStringLiteral("myid.mdb"));
        if (std::string_view(c.database) == "standard") {
            makeStandardDatabase();
        } else {
            makeDatabase(c.database);
        }
        // A temporary folder open to others is refused: the fetch fails before it starts.
        const QString userTemp = tempFolder() + QStringLiteral("tarvel-") + QString::number(getuid());
        ASSERT_TRUE(QDir().mkpath(userTemp));
        ASSERT_EQ(chmod(QFile::encodeName(userTemp).constData(), c.privateTempFolder ? 0700 : 0777), 0);
        form->PendingCount = 0;
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start == 1 ? "first Start" : "second Start");
            QSignalSpy timer2Ticks(form->Timer2, &platform::Timer::timeout);
            form->Timer2->setEnabled(false);
            const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
            const int rowsBefore = rows();
            setLines(c.lines);
            form->suiButton1Click();
            waitForWorkers();
            EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web) - webBefore, c.webLookups);
            EXPECT_EQ(rows() - rowsBefore, c.rows);
            EXPECT_EQ(form->PendingCount, 0);
            EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "0");
            // Armed: still waiting for its second, or its tick has come already.
            EXPECT_TRUE(form->Timer2->enabled() || !timer2Ticks.isEmpty());
            EXPECT_TRUE(testsupport::dialogs().boxes.empty());
        }
    }
    ASSERT_EQ(chmod(QFile::encodeName(tempFolder() + QStringLiteral("tarvel-") + QString::number(getuid())).constData(),
                    0700),
              0);
}

// Start pressed while a walk lets messages through closes the walk's connection: the record
// already answered has lowered the count, the failed walk lowers it no further.
TEST_F(BatchPump, AWalkFailingAfterItsFirstRecordLowersTheCountNoFurther)
{
    makeStandardDatabase();
    form->Memo1->clearLines();
    form->suiButton1Click();
    form->PendingCount = 5;
    const unsigned generation = form->ADOConnection1->generation();
    QMetaObject::invokeMethod(
        form.get(), [this] { form->StartBatch(); }, Qt::QueuedConnection);
    form->LookupLocal("13800500000"); // two overlapping records
    EXPECT_NE(form->ADOConnection1->generation(), generation);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(form->PendingCount, 4);
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "4");
    waitForWorkers();
    EXPECT_EQ(form->PendingCount, 4);
}
