// 重新查询 and 重新查询空白行 on the real window: the rows that go, the numbers put back at the
// top of the input list, the learned records forgotten, and what the next 开始 asks a loopback
// search server.
#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QTimer>

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;

namespace {

// Only 1380000..1389999 is in the seed; every other prefix goes to the web.
const char* const kSeed = "drop table if exists TMobile;"
                          "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                          "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');";

// Builds a GBK search page whose location text is the given UTF-8 string, so the rows show 江苏 or
// 浙江 as province depending on which page they got.
std::string searchPage(const std::string& location)
{
    return "<html><head><title>x</title></head><body>" + fromUtf8("来自") + "ab<b>:1" + fromUtf8(location) + "</nobr>" +
           fromUtf8("号码归属地") + "</body></html>";
}

class Requery : public testsupport::MainWindowFixture {
protected:
    // Both choices are made in the constructor, before SetUp builds the window through
    // MainWindowFixture::SetUp.
    Requery()
    {
        useOwnProgramFolder();
        keepWindowHidden();
    }

    void SetUp() override
    {
        // The seed goes in before the base SetUp, so the table is already in place when the window
        // is made.
        makeDatabase(kSeed);
        MainWindowFixture::SetUp();
        form->Memo1->clearLines();
        // Pages say 江苏 until a test asks again, then 浙江: a row shows which page it had.
        m_server.get("/web", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(searchPage(m_askedAgain ? "浙江-中国联通" : "江苏-中国电信"), "text/html");
        });
        m_server.start();
        // Each request then carries query=<prefix>0000, e.g. query=13900010000 for 13900012345,
        // which is what asked() compares.
        core::webLookupSettings().searchUrl = m_server.base() + "/web?query=";
    }

    // 开始 on the input list as it is, until every lookup has ended.
    void start()
    {
        form->suiButton1Click();
        ASSERT_TRUE(workersDone(20000));
        // Queued events get one more turn before a test reads the list.
        QCoreApplication::processEvents();
    }

    // The queries sent since the last call, sorted: fetches of different prefixes may overlap.
    std::vector<std::string> asked()
    {
        std::vector<std::string> queries;
        // m_seen counts the requests already returned, so each call returns only the newer ones.
        const auto requests = m_server.requests();
        for (std::size_t i = m_seen; i < requests.size(); ++i) {
            queries.push_back(requests[i].query);
        }
        m_seen = requests.size();
        std::sort(queries.begin(), queries.end());
        return queries;
    }

    // Each row as its number and province (UTF-8).
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list().count(); ++i) {
            const platform::ListItem& row = list().item(i);
            // The province is kept in GBK and converted for readable expectations; a row with no
            // sub-items reads as its number and a space.
            out.push_back(row.caption + " " + platform::gbk::toUtf8(row.subItems.empty() ? "" : row.subItems[0]));
        }
        return out;
    }

    // Clears the selection, then selects every row whose caption matches any given number, so a
    // number shown twice gets both rows.
    void select(const std::vector<std::string>& numbers) const
    {
        QItemSelectionModel* selection = form->LVUsers->selectionModel();
        selection->clearSelection();
        for (int i = 0; i < list().count(); ++i) {
            for (const std::string& number : numbers) {
                if (list().caption(i) == number) {
                    selection->select(list().index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
    }

    // Looks the action up by object name on the list view; a missing name fails the test rather
    // than silently doing nothing.
    void trigger(const char* command) const
    {
        auto* action = form->LVUsers->findChild<QAction*>(QString::fromLatin1(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }

    LoopbackServer m_server;
    std::atomic<bool> m_askedAgain{false};
    // A second connection to the table, used only to hold a write transaction open against the
    // window.
    sqlite3* m_other = nullptr;
    std::size_t m_seen = 0;
};

} // namespace

TEST_F(Requery, TheSelectedRowsAreAskedAgainAndOnlyTheirLearnedRecordsGo)
{
    const struct {
        const char* what;
        std::vector<std::string> selected;
        std::vector<std::string> rowsLeft;
        std::vector<std::string> inputAfter;
        std::vector<std::string> askedNext;
        std::vector<std::string> rowsNext;
    } cases[] = {
        {"a learned row",
         {"13900019999"},
         {"13700001111 江苏", "13800138000 北京市", "13900012345 江苏", "13900012345 江苏"},
         {"13900019999"},
         {"query=13900010000"},
         {"13700001111 江苏", "13800138000 北京市", "13900012345 江苏", "13900012345 江苏", "13900019999 浙江"}},
        {"a row of the seed",
         {"13800138000"},
         {"13700001111 江苏", "13900012345 江苏", "13900012345 江苏", "13900019999 江苏"},
         {"13800138000"},
         {},
         {"13700001111 江苏", "13800138000 北京市", "13900012345 江苏", "13900012345 江苏", "13900019999 江苏"}},
        {"every row: a number twice, two rows of one prefix, a row of the seed",
         {"13700001111", "13800138000", "13900012345", "13900019999"},
         {},
         {"13700001111", "13800138000", "13900012345", "13900019999"},
         {"query=13700000000", "query=13900010000"},
         {"13700001111 浙江", "13800138000 北京市", "13900012345 浙江", "13900019999 浙江"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list, the input and the table are reset each case, so records learned in one case do
        // not answer the next.
        list().takeAll();
        form->Memo1->clearLines();
        makeDatabase(kSeed);
        // Two prefixes learned from the web, 1370000 and 1390001.
        m_askedAgain = false;
        // 13900012345 and 13900019999 share prefix 1390001, giving one query, 13900010000;
        // 13700001111 gives 13700000000; 13800138000 comes from the seed; the repeated number
        // gives a second row.
        setLines({"13900012345", "13900019999", "13800138000", "13700001111", "13900012345"});
        start();
        ASSERT_EQ(asked(), (std::vector<std::string>{"query=13700000000", "query=13900010000"}));
        m_askedAgain = true;

        select(c.selected);
        trigger("requeryAction");
        EXPECT_EQ(rows(), c.rowsLeft);
        EXPECT_EQ(lines(), c.inputAfter);
        // The seed stays whole; the learned prefixes selected have nothing left.
        EXPECT_EQ(storedTexts("13800138000"),
                  (std::vector<std::string>{fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")}));
        for (const std::string& number : c.selected) {
            // Numbers under 138 belong to the seed and are checked above; every other selected
            // number must have no stored record left.
            if (number.rfind("138", 0) != 0) {
                EXPECT_TRUE(storedTexts(number).empty()) << number;
            }
        }

        start();
        // A seed row asks nothing again, and in the last case the two rows of 13900012345 come
        // back as one row.
        EXPECT_EQ(asked(), c.askedNext);
        EXPECT_EQ(rows(), c.rowsNext);
        EXPECT_TRUE(lines().empty());
    }
}

TEST_F(Requery, ATableNotYetOpenedIsOpenedToForget)
{
    // Only the table holds the record here; no 开始 has run, so the window has not opened it before
    // the requery.
    makeDatabase("insert into TMobile values(1390001, 1390001, '江苏', ' ', '中国电信');");
    addRow("13900019999", {"江苏", " ", "中国电信"});
    form->LVUsers->selectRow(0);
    trigger("requeryAction");
    EXPECT_TRUE(storedTexts("13900019999").empty());
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"13900019999"});
}

TEST_F(Requery, ATableThatCannotBeWrittenShowsItsErrorAndMovesNothing)
{
    const QByteArray database = QFile::encodeName(programFolder() + QStringLiteral("myid.mdb"));
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        {"no table file", [&] { QFile::remove(QString::fromLocal8Bit(database)); }, [this] { makeDatabase(kSeed); }},
        {"another program's write under way",
         [&] {
             // begin immediate takes the write lock on this other connection, so any write from
             // the window meets a busy table.
             sqlite3_open(database.constData(), &m_other);
             sqlite3_exec(m_other, "begin immediate", nullptr, nullptr, nullptr);
         },
         [&] {
             sqlite3_exec(m_other, "rollback", nullptr, nullptr, nullptr);
             sqlite3_close(m_other);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list().takeAll();
        testsupport::dialogs().boxes.clear();
        addRow("13900019999", {"江苏", " ", "中国电信"});
        setLines({"18600000000"});
        c.spoil();
        form->LVUsers->selectRow(0);
        // From the menu, as the user chooses it: the handler's error is shown by the application.
        QTimer::singleShot(0, [this] { trigger("requeryAction"); });
        // The queued call runs here, while the spoiled state still holds; mending first would let
        // the write succeed.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        c.mend();
        // Exactly one box, of the exception kind, and both the row and the input line stay where
        // they were.
        ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
        EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
        EXPECT_EQ(list().count(), 1);
        EXPECT_EQ(lines(), std::vector<std::string>{"18600000000"});
    }
}

TEST_F(Requery, BlankRowsGoBackToTheTopOfTheInputListOncePerNumber)
{
    const struct {
        const char* number;
        std::vector<std::string> texts; // province, city, type
        bool goesBack;
    } rowsBefore[] = {
        {"13900012345", {"", "", ""}, true},      {"13800138000", {"北京市", "北京市", "中国移动"}, false},
        {"13900012345", {"", "", ""}, true},      {"13700001111", {" ", "某市", " "}, true},
        {"13600001111", {"江苏", "", ""}, false}, {"13500001111", {"", "", "中国移动"}, false},
        {"15000000001", {"", " ", ""}, true},
    };
    for (const auto& row : rowsBefore) {
        addRow(row.number, row.texts);
    }
    // The input already holds a number, so the returned ones must land above it.
    setLines({"18600000000"});
    trigger("requeryBlankAction");

    std::vector<std::string> kept;
    kept.reserve(static_cast<std::size_t>(list().count()));
    for (int i = 0; i < list().count(); ++i) {
        kept.push_back(list().caption(i));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"13500001111", "13600001111", "13800138000"}));
    // In the list's order (by number), each once, above what the input list held.
    EXPECT_EQ(lines(), (std::vector<std::string>{"13700001111", "13900012345", "15000000001", "18600000000"}));
    for (const auto& row : rowsBefore) {
        const bool stayed = std::find(kept.begin(), kept.end(), row.number) != kept.end();
        EXPECT_EQ(stayed, !row.goesBack) << row.number;
    }

    // The next 开始 asks the web once per prefix.
    start();
    // 13900012345 returned twice but is asked once, and 18600000000, already waiting in the input,
    // is asked too.
    EXPECT_EQ(asked(), (std::vector<std::string>{"query=13700000000", "query=13900010000", "query=15000000000",
                                                 "query=18600000000"}));
    // 3 kept rows plus 4 new ones: 13700001111, 13900012345 once, 15000000001 and 18600000000.
    EXPECT_EQ(list().count(), 7);
}
