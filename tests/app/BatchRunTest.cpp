// The batch without a window: a view of plain lists, a real prefix table, loopback searches.
// The pace that answers local keys at once gives what the timers' pace gives (rows, counts,
// status texts, the input list after 停止), and it never waits for Timer2's second unless a
// web lookup is open.
#include "support/LoopbackServer.h"
#include "support/SearchPages.h"

#include "app/BatchRun.h"
#include "app/BatchView.h"
#include "core/table/TableConnection.h"
#include "core/web/WebLookup.h"
#include "platform/events/Timer.h"
#include "platform/events/WorkerThread.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvel;
using app::BatchRun;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;
using testsupport::searchPage;

namespace {

using Row = std::vector<std::string>; // number, province, city, type (GBK)

// The window as the batch sees it: the input list, the rows in the order they came, the texts.
class ListsView : public app::BatchView {
public:
    std::deque<std::string> input;
    std::vector<Row> rows;
    std::string processed;
    std::string pending;
    bool web = true;

    int inputLineCount() const override { return static_cast<int>(input.size()); }
    std::vector<std::string> takeInputLines(int count) override
    {
        std::vector<std::string> taken;
        while (count-- > 0 && !input.empty()) {
            taken.push_back(input.front());
            input.pop_front();
        }
        return taken;
    }
    void insertInputLine(int index, const std::string& line) override
    {
        input.insert(input.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(input.size())), line);
    }
    void addRow(const std::string& number, const core::PrefixTexts& texts) override
    {
        rows.push_back({number, texts.sec, texts.city, texts.type});
    }
    void showProcessed(const std::string& text) override { processed = text; }
    void showPending(const std::string& text) override { pending = text; }
    bool webEnabled() const override { return web; }
};

// A search that answers prefixes 13910xx with a location, 13920xx with a page without one and
// 13930xx with an error status; while held, every request waits.
class Search {
public:
    Search()
    {
        m_server.get("/web", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::unique_lock lock(m_mutex);
                ++m_received;
                m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
            }
            const std::string query = req.get_param_value("query");
            if (query.compare(0, 4, "1393") == 0) {
                res.status = 404;
            } else if (query.compare(0, 4, "1392") == 0) {
                res.set_content("<html>nothing</html>", "text/html");
            } else {
                res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
            }
        });
        m_server.start();
    }
    ~Search() { hold(false); }

    void hold(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = on;
        }
        m_changed.notify_all();
    }
    int received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::string base() const { return m_server.base(); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    int m_received = 0;
    LoopbackServer m_server; // last: stopped before the members its handler uses go
};

// What a run leaves: the rows in the order they came, the input list, the texts and counts.
struct RunResult {
    std::vector<Row> rows;
    std::vector<std::string> input;
    std::string processed;
    std::string pending;
    std::int32_t pendingCount = 0;
    std::int32_t processedCount = 0;
    bool gaveUp = false;

    std::vector<Row> sortedRows() const
    {
        std::vector<Row> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_oldSettings = core::webLookupSettings();
        // 1380000..1389999 and 1370000..1379999 (two records for 1375000) are known; 139xxxx
        // goes to the web.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                               "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');"
                               "insert into TMobile values(1370000, 1379999, '广东省', '深圳市', '中国联通');"
                               "insert into TMobile values(1375000, 1375000, '广东省', '广州市', '中国联通');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    void TearDown() override
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 20000));
        core::webLookupSettings() = m_oldSettings;
    }

    QString databaseFile() const { return m_folder.filePath(QStringLiteral("myid.mdb")); }

    // A copy of the table as it was made, for a run that must not see what another learned.
    void restoreTable()
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "delete from TMobile where HB >= 1390000", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    void start(BatchRun& run, const std::string& searchBase) const
    {
        BatchRun::StartSettings settings;
        settings.searchUrl = searchBase + "/web?query=";
        settings.connectionString = "Data Source=x";
        settings.databaseFile = QFile::encodeName(databaseFile()).toStdString();
        run.start(settings);
    }

    // Every line taken and every lookup answered; no fetch left.
    static bool done(const ListsView& view, BatchRun& run, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] { return view.input.empty() && run.pendingCount() == 0 && platform::WorkerThread::liveCount() == 0; },
            timeoutMs);
    }

    static RunResult result(const ListsView& view, BatchRun& run)
    {
        RunResult out;
        out.rows = view.rows;
        out.input.assign(view.input.begin(), view.input.end());
        out.processed = view.processed;
        out.pending = view.pending;
        out.pendingCount = run.pendingCount();
        out.processedCount = run.processedCount();
        out.gaveUp = run.webGaveUp();
        return out;
    }

    QTemporaryDir m_folder;
    core::WebLookupSettings m_oldSettings;
};

std::vector<std::string> numbers(long long first, int count, long long step)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::to_string(first + i * step));
    }
    return out;
}

} // namespace

// Each run under both paces: the same rows, counts and texts. A run that ends with Timer1 on
// (the last tick left the list empty) is ended once more by the tick that switches it off.
TEST_F(BatchRunTest, TheImmediatePaceGivesWhatTheTimersGive)
{
    const struct {
        const char* what;
        std::function<std::vector<std::string>()> lines;
        bool sameOrder; // local answers only: the rows come in the same order too
        std::size_t rows;
    } cases[] = {
        {"all local, blank and odd lines among them",
         [] {
             std::vector<std::string> lines = numbers(13800000000LL, 150, 100003);
             lines.insert(lines.begin() + 20, "");
             lines.insert(lines.begin() + 70, "ab");
             lines.insert(lines.begin() + 90, "13a00000000");
             lines.push_back("13750001234"); // two records
             return lines;
         },
         true, 152},
        {"all web: answered, without an answer, failed",
         [] {
             std::vector<std::string> lines;
             for (const char* prefix : {"13910", "13920", "13930"}) {
                 for (const std::string& n : numbers(std::stoll(std::string(prefix) + "000000"), 20, 100000)) {
                     lines.push_back(n);
                 }
             }
             return lines;
         },
         false, 60},
        {"mixed",
         [] {
             std::vector<std::string> lines;
             const std::vector<std::string> known = numbers(13800000000LL, 100, 1000007);
             const std::vector<std::string> missing = numbers(13910000000LL, 30, 300000);
             for (std::size_t i = 0; i < known.size(); ++i) {
                 lines.push_back(known[i]);
                 if (i % 3 == 0 && i / 3 < missing.size()) {
                     lines.push_back(missing[i / 3]);
                 }
             }
             return lines;
         },
         false, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Search search;
        RunResult results[2];
        for (const BatchRun::Pace pace : {BatchRun::Pace::Timers, BatchRun::Pace::LocalAtOnce}) {
            SCOPED_TRACE(pace == BatchRun::Pace::Timers ? "timers" : "at once");
            restoreTable();
            ListsView view;
            BatchRun run(view);
            run.setPace(pace);
            const std::vector<std::string> lines = c.lines();
            view.input.assign(lines.begin(), lines.end());
            start(run, search.base());
            // The key of two records lowers the open count twice: it ends below zero.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.input.empty() && view.rows.size() == c.rows; }, 60000));
            ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 10000));
            QCoreApplication::processEvents();
            run.Timer1Timer();
            EXPECT_FALSE(run.running());
            results[pace == BatchRun::Pace::Timers ? 0 : 1] = result(view, run);
        }
        const RunResult& timers = results[0];
        const RunResult& atOnce = results[1];
        EXPECT_EQ(atOnce.rows.size(), c.rows);
        if (c.sameOrder) {
            EXPECT_EQ(atOnce.rows, timers.rows);
        }
        EXPECT_EQ(atOnce.sortedRows(), timers.sortedRows());
        EXPECT_EQ(atOnce.input, timers.input);
        EXPECT_EQ(atOnce.processed, timers.processed);
        EXPECT_EQ(atOnce.pending, timers.pending);
        EXPECT_EQ(atOnce.pendingCount, timers.pendingCount);
        EXPECT_EQ(atOnce.processedCount, timers.processedCount);
        EXPECT_EQ(atOnce.gaveUp, timers.gaveUp);
    }
}

// 停止 while a fetch is held: the same keys go back in the same order under both paces, and
// 开始 goes on to the same rows.
TEST_F(BatchRunTest, StopAndStartAgainGiveTheSameUnderBothPaces)
{
    // A is fetched and held, C waits for its prefix, D's fetch waits its turn: three open, so
    // the timers' pace has no second tick either. 55 lines: 4 stay in the list.
    const std::string a = "13910000001", c = "13910000002", d = "13940000001";
    std::vector<std::string> lines{a, "13800000001", c, d, "13800000002"};
    for (const std::string& n : numbers(13800001000LL, 50, 1)) {
        lines.push_back(n);
    }
    RunResult stopped[2];
    RunResult ended[2];
    for (const BatchRun::Pace pace : {BatchRun::Pace::Timers, BatchRun::Pace::LocalAtOnce}) {
        SCOPED_TRACE(pace == BatchRun::Pace::Timers ? "timers" : "at once");
        const int at = pace == BatchRun::Pace::Timers ? 0 : 1;
        restoreTable();
        Search search;
        search.hold(true);
        ListsView view;
        BatchRun run(view);
        run.setPace(pace);
        view.input.assign(lines.begin(), lines.end());
        start(run, search.base());
        ASSERT_TRUE(QTest::qWaitFor([&] { return search.received() == 1 && view.rows.size() == 48; }, 10000));
        QTest::qWait(200); // time enough for a tick that should not come
        run.stop();
        stopped[at] = result(view, run);
        EXPECT_FALSE(run.timer1()->enabled());
        EXPECT_FALSE(run.timer2()->enabled());
        search.hold(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 10000));
        start(run, search.base());
        ASSERT_TRUE(done(view, run));
        ended[at] = result(view, run);
    }
    EXPECT_EQ(stopped[1].input, (std::vector<std::string>{a, c, d, lines[51], lines[52], lines[53], lines[54]}));
    EXPECT_EQ(stopped[1].input, stopped[0].input);
    EXPECT_EQ(stopped[1].rows, stopped[0].rows);
    EXPECT_EQ(stopped[1].pending, stopped[0].pending);
    EXPECT_EQ(stopped[1].processed, stopped[0].processed);
    EXPECT_EQ(ended[1].rows.size(), lines.size());
    EXPECT_EQ(ended[1].sortedRows(), ended[0].sortedRows());
    EXPECT_EQ(ended[1].processed, ended[0].processed);
    EXPECT_EQ(ended[1].pendingCount, ended[0].pendingCount);
}

// A dead network: three time-outs, then the rest of the run answers at once with empty texts
// under either pace, and the status says so.
TEST_F(BatchRunTest, GivingUpOnTheWebIsTheSameUnderBothPaces)
{
    testsupport::SilentServer silent;
    core::webLookupSettings().connectTimeoutMs = 300;
    core::webLookupSettings().totalTimeoutMs = 300;
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) {
        lines.push_back(std::to_string(13910000001LL + i * 100000LL));
        lines.push_back(std::to_string(13800000001LL + i));
    }
    for (const std::string& n : numbers(13800100000LL, 60, 7)) {
        lines.push_back(n);
    }
    RunResult results[2];
    int connections = 0;
    for (const BatchRun::Pace pace : {BatchRun::Pace::Timers, BatchRun::Pace::LocalAtOnce}) {
        SCOPED_TRACE(pace == BatchRun::Pace::Timers ? "timers" : "at once");
        ListsView view;
        BatchRun run(view);
        run.setPace(pace);
        view.input.assign(lines.begin(), lines.end());
        start(run, silent.base());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.input.empty() && run.pendingCount() == 0; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 10000));
        results[pace == BatchRun::Pace::Timers ? 0 : 1] = result(view, run);
        EXPECT_EQ(silent.connections() - connections, 3);
        connections = silent.connections();
    }
    EXPECT_TRUE(results[1].gaveUp);
    EXPECT_EQ(results[1].processed, fromUtf8("处理个数:72  联网查询失败 3 个  网络不通,本次不再联网查询"));
    EXPECT_EQ(results[1].sortedRows(), results[0].sortedRows());
    EXPECT_EQ(results[1].pending, results[0].pending);
    EXPECT_EQ(results[1].processed, results[0].processed);
}

// Ten thousand local keys go through tick after tick with neither timer firing: the open count
// held high keeps Timer2 off, and Timer1's thirty seconds never come.
TEST_F(BatchRunTest, LocalKeysTakeNoTimerBetweenTicks)
{
    ListsView view;
    BatchRun run(view);
    const std::vector<std::string> lines = numbers(13800000000LL, 10000, 997);
    view.input.assign(lines.begin(), lines.end());
    run.pendingCount() = 1000;
    QSignalSpy timer1(run.timer1(), &platform::Timer::timeout);
    QSignalSpy timer2(run.timer2(), &platform::Timer::timeout);
    start(run, "http://127.0.0.1:1");
    EXPECT_TRUE(run.hasIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rows.size() == lines.size(); }, 25000));
    EXPECT_TRUE(view.input.empty());
    EXPECT_EQ(timer1.count(), 0);
    EXPECT_EQ(timer2.count(), 0);
    EXPECT_EQ(run.processedCount(), 10000);
    EXPECT_EQ(run.pendingCount(), 1000);
    EXPECT_FALSE(run.timer2()->enabled());
}

// While a web lookup is open the next tick waits for Timer2's second; once the web is quiet
// again, local keys go on at once.
TEST_F(BatchRunTest, AnOpenWebLookupKeepsTheTimersPace)
{
    Search search;
    search.hold(true);
    ListsView view;
    BatchRun run(view);
    std::vector<std::string> lines{"13910000001"};
    for (const std::string& n : numbers(13800000000LL, 150, 13)) {
        lines.push_back(n);
    }
    view.input.assign(lines.begin(), lines.end());
    QSignalSpy timer2(run.timer2(), &platform::Timer::timeout);
    start(run, search.base());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.received() == 1 && view.rows.size() == 50; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(view.input.size(), 100u);   // no tick at once: the fetch is open
    EXPECT_TRUE(run.timer2()->enabled()); // one lookup open: the second timer is armed
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.input.size() < 100; }, 5000));
    EXPECT_EQ(timer2.count(), 1);
    search.hold(false);
    ASSERT_TRUE(done(view, run));
    EXPECT_EQ(view.rows.size(), lines.size());
}

// The local lookup answers from the run's index; a key the index lacks is asked of the table
// once more before its fetch (another program stored it meanwhile), and a table whose lock is
// held sends the key on to the web without waiting.
TEST_F(BatchRunTest, AKeyTheIndexLacksIsAskedOfTheTableOnceMoreWithoutWaiting)
{
    Search search;
    ListsView view;
    BatchRun run(view);
    start(run, search.base());
    ASSERT_TRUE(run.hasIndex());

    // Stored by another program after the index was read: its records, no fetch.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "insert into TMobile values(1394000, 1394000, '浙江省', '杭州市', '中国移动')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    run.pendingCount() = 1;
    run.LookupLocal("13940001234");
    EXPECT_EQ(view.rows,
              (std::vector<Row>{{"13940001234", fromUtf8("浙江省"), fromUtf8("杭州市"), fromUtf8("中国移动")}}));
    EXPECT_EQ(search.received(), 0);

    // Another program's write holds the lock: the read fails at once (the connection's usual
    // wait is two seconds) and the key is fetched.
    view.rows.clear();
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto began = std::chrono::steady_clock::now();
    run.pendingCount() = 1;
    run.LookupLocal("13950001234");
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    // Known keys still answer from the index while the lock is held.
    run.LookupLocal("13800001234");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.rows.size() == 2; }, 10000));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    std::sort(view.rows.begin(), view.rows.end());
    EXPECT_EQ(view.rows,
              (std::vector<Row>{{"13800001234", fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")},
                                {"13950001234", fromUtf8("江苏"), " ", fromUtf8("中国电信")}}));
    EXPECT_EQ(search.received(), 1);
}

// Status panel 0 after the count says, until the next 开始, how many web lookups of the run
// failed (an error status, a page without an answer), how many answers the table did not take
// (another program's write holding the lock), and 已停止; a run with none of these shows the
// count alone.
TEST_F(BatchRunTest, TheStatusSaysWhatTheWebDidAndAStop)
{
    // Prefixes 13960xx get HTTP 500; the others as Search answers them.
    LoopbackServer failing;
    failing.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("query").compare(0, 4, "1396") == 0) {
            res.status = 500;
        } else {
            res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
        }
    });
    failing.start();
    Search search;
    const struct {
        const char* what;
        std::vector<std::string> lines;
        bool lockAfterStart; // another program's write holds the table once 开始 has read it
        bool stop;           // 停止 once the fetches are under way (held by the search)
        std::string server;
        std::string status;
    } cases[] = {
        {"local only", {"13800001234", "13700001234"}, false, false, search.base(), "处理个数:2"},
        {"answered and stored", {"13800001234", "13910001234"}, false, false, search.base(), "处理个数:2"},
        {"error statuses",
         {"13960001234", "13960101234", "13960201234", "13800001234", "13970001234"},
         false,
         false,
         failing.base(),
         "处理个数:5  联网查询失败 3 个"},
        {"not found and no answer",
         {"13930001234", "13920001234", "13910001234"},
         false,
         false,
         search.base(),
         "处理个数:3  联网查询失败 2 个"},
        {"answers not stored",
         {"13800001234", "13980001234", "13980101234"},
         true,
         false,
         failing.base(),
         "处理个数:3  2 个结果未能保存"},
        {"stopped", {"13800001234", "13990001234", "13990101234"}, false, true, search.base(), "处理个数:3  已停止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTable();
        ListsView view;
        BatchRun run(view);
        view.input.assign(c.lines.begin(), c.lines.end());
        sqlite3* other = nullptr;
        const int asked = search.received();
        search.hold(c.stop);
        start(run, c.server);
        if (c.lockAfterStart) {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (c.stop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return search.received() == asked + 1; }, 10000));
            run.stop();
            search.hold(false);
            ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 10000));
        } else {
            ASSERT_TRUE(done(view, run));
        }
        if (other != nullptr) {
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        EXPECT_EQ(view.processed, fromUtf8(c.status.c_str()));

        // The next 开始 starts the texts again: this time everything is answered and stored.
        view.input = {"13800001234"};
        start(run, search.base());
        ASSERT_TRUE(done(view, run));
        EXPECT_EQ(view.processed, fromUtf8("处理个数:1"));
    }
}

// 联网查询 unticked while one fetch is under way and three wait for their turn: the fetch is
// cut off, the three are dropped, every key gets its row of empty texts, and nothing more
// reaches the search in that run, whether 联网查询 stays off or is ticked again; the next 开始
// asks the web again.
TEST_F(BatchRunTest, TheWebTurnedOffStopsAtOnceForTheRun)
{
    const std::vector<std::string> fetched{"13910001234", "13911001234", "13912001234", "13913001234"};
    const struct {
        const char* what;
        bool tickedAgain;
    } cases[] = {
        {"left off", false},
        {"ticked again", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTable();
        Search search;
        search.hold(true);
        ListsView view;
        BatchRun run(view);
        view.input.assign(fetched.begin(), fetched.end());
        view.input.push_back("13800001234");
        start(run, search.base());
        ASSERT_TRUE(QTest::qWaitFor([&] { return search.received() == 1 && view.rows.size() == 1; }, 10000));
        EXPECT_EQ(run.pendingCount(), 4);
        // A key the next tick takes, after the web went off.
        view.input.push_back("13914001234");
        view.web = false;
        run.webTurnedOff();
        view.web = c.tickedAgain;
        search.hold(false);
        ASSERT_TRUE(done(view, run));

        EXPECT_EQ(search.received(), 1);
        std::vector<Row> expected{{"13800001234", fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")}};
        for (const std::string& key : fetched) {
            expected.push_back({key, "", "", ""});
        }
        expected.push_back({"13914001234", "", "", ""});
        std::sort(expected.begin(), expected.end());
        std::vector<Row> rows = view.rows;
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(view.processed, fromUtf8("处理个数:6"));

        view.web = true;
        view.input = {"13910001234"};
        start(run, search.base());
        ASSERT_TRUE(done(view, run));
        EXPECT_EQ(search.received(), 2);
        EXPECT_EQ(view.rows.back(), (Row{"13910001234", fromUtf8("江苏"), " ", fromUtf8("中国电信")}));
    }
}
