// The window while the network is slow, hangs or is gone: it keeps answering clicks and keys,
// asks each missing prefix once, gives up on a dead network, stops a batch on request and
// ends at once when closed. A real window, a real prefix table, loopback servers.
#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"
#include "support/SearchPages.h"

#include "app/TFMain.h"
#include "app/ThQueryHq.h"
#include "core/web/WebLookup.h"
#include "platform/events/Timer.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SkinForm.h"
#include "platform/widgets/StatusPanels.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;
using testsupport::SilentServer;

using testsupport::searchPage;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class NetworkWait : public testsupport::MainWindowFixture {
protected:
    NetworkWait() { useOwnProgramFolder(); }

    void SetUp() override
    {
        // Only 1380000..1389999 is known; 139xxxx goes to the web.
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                     "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
        MainWindowFixture::SetUp();
        form->Memo1->clearLines();
    }

    void useSearch(const std::string& base) { core::webLookupSettings().searchUrl = base + "/web?query="; }

    // Waits until the batch has ended: the input list taken, every lookup answered. (The pump's
    // 30-second timer may still be on; its next tick finds the list empty.)
    bool batchDone(int timeoutMs = 20000) const
    {
        return QTest::qWaitFor(
            [this] {
                return form->Memo1->lineCount() == 0 && form->PendingCount == 0 &&
                       platform::WorkerThread::liveCount() == 0;
            },
            timeoutMs);
    }

    QStringList pageFiles() const
    {
        return QDir(platform::userTempFolder()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    }

    Rows rows() const
    {
        Rows out;
        const platform::ListModel* list = form->LVUsers->items();
        for (int i = 0; i < list->count(); ++i) {
            std::vector<std::string> row{list->caption(i)};
            row.insert(row.end(), list->item(i).subItems.begin(), list->item(i).subItems.end());
            out.push_back(row);
        }
        return out;
    }

    std::vector<std::string> inputLines() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < form->Memo1->lineCount(); ++i) {
            out.push_back(form->Memo1->line(i));
        }
        return out;
    }
};

// A search that holds every request while told to, then answers each with one location.
class HeldSearch {
public:
    HeldSearch()
    {
        m_server.get("/web", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            ++m_received;
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_hold; });
            res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
        });
        m_server.start();
    }
    ~HeldSearch() { hold(false); }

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

// Posts a key press to one widget and a click to another from a thread of its own, the way
// input arrives from the display, and measures how long each waits for the GUI thread.
class InputProbe {
public:
    InputProbe(QWidget* keyTarget, QWidget* clickTarget)
        : m_keyTarget(keyTarget)
        , m_clickTarget(clickTarget)
    {
        m_filter.probe = this;
        keyTarget->installEventFilter(&m_filter);
        clickTarget->installEventFilter(&m_filter);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                post(m_keyTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
                post(m_keyTarget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
                const QPointF at(5, 5);
                post(m_clickTarget, new QMouseEvent(QEvent::MouseButtonPress, at, m_clickTarget->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                post(m_clickTarget, new QMouseEvent(QEvent::MouseButtonRelease, at, m_clickTarget->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~InputProbe() { stop(); }

    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // What is still queued is handled before the widgets go.
        QCoreApplication::sendPostedEvents();
        m_keyTarget->removeEventFilter(&m_filter);
        m_clickTarget->removeEventFilter(&m_filter);
    }
    qint64 longestWaitMs() const
    {
        std::lock_guard lock(m_mutex);
        return m_longestNs / 1000000;
    }
    int handled() const
    {
        std::lock_guard lock(m_mutex);
        return m_handled;
    }

private:
    struct Filter : QObject {
        InputProbe* probe = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                probe->handledOne();
                break;
            default:
                break;
            }
            return false;
        }
    };

    void post(QWidget* target, QEvent* event)
    {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(m_clock.nsecsElapsed());
        }
        QCoreApplication::postEvent(target, event);
    }
    // Posted events are handled in the order posted.
    void handledOne()
    {
        std::lock_guard lock(m_mutex);
        if (m_posted.empty()) {
            return;
        }
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_posted.front());
        m_posted.pop_front();
        ++m_handled;
    }

    QWidget* m_keyTarget;
    QWidget* m_clickTarget;
    Filter m_filter;
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    mutable std::mutex m_mutex;
    std::deque<qint64> m_posted;
    qint64 m_longestNs = 0;
    int m_handled = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(NetworkWait, AHangingNetworkNeverHoldsTheWindowAndTheRunGivesUpAfterThreeTimeOuts)
{
    SilentServer silent;
    useSearch(silent.base());
    core::webLookupSettings().connectTimeoutMs = 400;
    core::webLookupSettings().totalTimeoutMs = 400;
    // Six missing prefixes among two known numbers.
    const std::vector<std::string> lines{"13910000001", "13800000001", "13920000001", "13930000001",
                                         "13940000001", "13800000002", "13950000001", "13960000001"};
    form->Memo1->setLines([&] {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }());

    InputProbe probe(form->suiEdit1, form->suiRadioButton2);
    form->suiButton1Click();
    ASSERT_TRUE(batchDone());
    probe.stop();

    EXPECT_GT(probe.handled(), 20);
    EXPECT_LT(probe.longestWaitMs(), 100);
    // Three time-outs in a row, then the rest answered at once with empty texts.
    EXPECT_EQ(silent.connections(), 3);
    EXPECT_TRUE(form->webGaveUp());
    EXPECT_EQ(form->StatusBar1->panelText(0), fromUtf8("处理个数:8  联网查询失败 3 个  网络不通,本次不再联网查询"));
    Rows expected;
    for (const std::string& line : lines) {
        if (line.compare(0, 3, "138") == 0) {
            expected.push_back({line, fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")});
        } else {
            expected.push_back({line, "", "", ""});
        }
    }
    Rows got = rows();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_TRUE(pageFiles().isEmpty());

    // The next 开始 asks the web again.
    form->Memo1->setLines("13970000001\n");
    form->suiButton1Click();
    ASSERT_TRUE(batchDone());
    EXPECT_EQ(silent.connections(), 4);
    EXPECT_FALSE(form->webGaveUp());
    // Its fetch timed out again, one failure of this run; the give-up is forgotten.
    EXPECT_EQ(form->StatusBar1->panelText(0), fromUtf8("处理个数:1  联网查询失败 1 个"));
}

TEST_F(NetworkWait, EachMissingPrefixIsAskedOnceAndAllItsKeysGetItsRows)
{
    const struct {
        const char* what;
        int status;
        std::string body;
        std::vector<std::string> texts; // of every key's row
    } cases[] = {
        {"answered", 200, searchPage(fromUtf8("江苏-中国电信")), {fromUtf8("江苏"), " ", fromUtf8("中国电信")}},
        {"failed", 404, searchPage("x-y"), {"", "", ""}},
        {"without an answer", 200, "<html>nothing</html>", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->LVUsers->items()->clear();
        std::atomic<int> requests{0};
        LoopbackServer server;
        server.get("/web", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            // Slow enough for the other keys to arrive while the fetch is open.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            res.status = c.status;
            res.set_content(c.body, "text/html");
        });
        server.start();
        useSearch(server.base());
        const std::string prefix = "139" + std::to_string(1000 + static_cast<int>(&c - cases));
        form->Memo1->setLines(prefix + "0001\n" + prefix + "0002\n13800000001\n" + prefix + "0003\n");
        form->suiButton1Click();
        ASSERT_TRUE(batchDone());
        // A key of the same prefix later in the run: answered from the table, or, when the
        // prefix went unanswered, at once without asking again.
        form->Memo1->setLines(prefix + "0004\n");
        form->Timer1Timer();
        ASSERT_TRUE(batchDone());
        EXPECT_EQ(requests.load(), 1);

        Rows expected;
        for (const char* tail : {"0001", "0002", "0003", "0004"}) {
            std::vector<std::string> row{prefix + tail};
            row.insert(row.end(), c.texts.begin(), c.texts.end());
            expected.push_back(row);
        }
        expected.push_back({"13800000001", fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")});
        Rows got = rows();
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(form->PendingCount, 0);
    }
}

TEST_F(NetworkWait, ClosingDuringAHangingFetchEndsAtOnceAndLeavesNoPageFile)
{
    SilentServer silent;
    useSearch(silent.base());
    form->Memo1->setLines("13910000001\n");
    form->suiButton1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 10000));
    ASSERT_EQ(pageFiles().size(), 1);

    QElapsedTimer closing;
    closing.start();
    form->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 2000));
    EXPECT_LT(closing.elapsed(), 2000);
    EXPECT_TRUE(pageFiles().isEmpty());
    // Nothing half-done: no row, nothing stored.
    EXPECT_TRUE(rows().empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(programFolder() + QStringLiteral("myid.mdb")).constData(), &db),
              SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from TMobile", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST_F(NetworkWait, StopPutsTheOpenKeysBackInOrderAndStartGoesOnAsOneRun)
{
    HeldSearch search;
    useSearch(search.base());
    // A is fetched and held; C waits for A's prefix; D's fetch waits for its turn; B and E
    // and the known numbers after them are answered at once. 55 lines: the first tick takes
    // 51, and 4 stay in the list.
    const std::string a = "13910000001", c = "13910000002", d = "13920000001";
    std::vector<std::string> lines{a, "13800000001", c, d, "13800000002"};
    for (int i = 0; i < 50; ++i) {
        lines.push_back(std::to_string(13800001000LL + i));
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }

    search.hold(true);
    form->Memo1->setLines(text);
    form->suiButton1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.received() == 1 && rows().size() == 48; }, 10000));
    EXPECT_TRUE(form->batchRunning());
    EXPECT_EQ(form->PendingCount, 3);

    // 停止 from the title-bar menu, where it stands behind 打开… above the window's own entries.
    QAction* stop = nullptr;
    for (QAction* action : form->suiForm1->systemMenu()->actions()) {
        if (action->text() == QStringLiteral("停止")) {
            stop = action;
            break;
        }
    }
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(form->suiForm1->systemMenu()->actions().indexOf(stop), 1);
    stop->trigger();

    const std::vector<std::string> expectedInput{a, c, d, lines[51], lines[52], lines[53], lines[54]};
    EXPECT_EQ(inputLines(), expectedInput);
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "0");
    EXPECT_FALSE(form->Timer1->enabled());
    EXPECT_FALSE(form->Timer2->enabled());
    // The abandoned fetch ends, leaving no page file, and nothing more comes in.
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 2000));
    EXPECT_TRUE(pageFiles().isEmpty());
    EXPECT_FALSE(form->batchRunning());
    QTest::qWait(1200);
    EXPECT_EQ(rows().size(), 48u);
    EXPECT_EQ(inputLines(), expectedInput);

    // 开始 goes on where it stopped.
    search.hold(false);
    form->suiButton1Click();
    ASSERT_TRUE(batchDone());
    Rows interrupted = rows();
    std::sort(interrupted.begin(), interrupted.end());

    // The same lines in one run on a table that has not learned them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(programFolder() + QStringLiteral("myid.mdb")).constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "delete from TMobile where HB >= 1390000", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    form->LVUsers->items()->clear();
    form->Memo1->setLines(text);
    form->suiButton1Click();
    ASSERT_TRUE(batchDone());
    Rows uninterrupted = rows();
    std::sort(uninterrupted.begin(), uninterrupted.end());
    EXPECT_EQ(interrupted.size(), lines.size());
    EXPECT_EQ(interrupted, uninterrupted);
}

TEST_F(NetworkWait, EscapeStopsOnlyARunningBatch)
{
    SilentServer silent;
    useSearch(silent.base());
    form->Memo1->setLines("13910000001\n13800000001\n");
    QTest::keyClick(form.get(), Qt::Key_Escape); // nothing runs: nothing happens
    EXPECT_EQ(inputLines(), (std::vector<std::string>{"13910000001", "13800000001"}));

    form->suiButton1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 10000));
    QTest::keyClick(form->Memo1, Qt::Key_Escape);
    EXPECT_EQ(inputLines(), (std::vector<std::string>{"13910000001"}));
    EXPECT_FALSE(form->Timer1->enabled());
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::WorkerThread::liveCount() == 0; }, 2000));
    EXPECT_TRUE(pageFiles().isEmpty());
}
