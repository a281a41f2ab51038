// The web lookup end to end on the real window: a loopback search server, a real prefix
// table, the page files in the user's temporary folder.
#include "support/HostilePages.h"
#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "core/web/WebLookup.h"
#include "platform/events/Timer.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;

namespace {

std::string searchPage(const std::string& locationGbk)
{
    return "<html><head><title>x</title></head><body>" + fromUtf8("来自") + "ab<b>:1" + locationGbk + "</nobr>" +
           fromUtf8("号码归属地") + "</body></html>";
}

class WebLookup : public testsupport::MainWindowFixture {
protected:
    // The constructor sets these fixture options before the base SetUp runs. The database that the
    // tests open beside the window is the myid.mdb in programFolder(), as the stored-meanwhile
    // test shows.
    WebLookup()
    {
        useOwnProgramFolder();
        keepWindowHidden();
    }

    // Only the range 1380000..1389999 is stored, so 138 keys are answered locally and 139 keys
    // become web fetches. The table is written before the base SetUp, so the window starts on it.
    void SetUp() override
    {
        // Only 1380000..1389999 is known; 139xxxx goes to the web.
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                     "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
        MainWindowFixture::SetUp();
        // With the input list emptied, the lines that run() sets are the only keys the window
        // takes.
        form->Memo1->clearLines();
    }

    // The lookup appends the prefix after "query=". For example, key 13900012345 keeps its first
    // seven digits, 1390001, and pads them with four zeros, so the request query is
    // query=13900010000.
    void useServer(const LoopbackServer& server)
    {
        core::webLookupSettings().searchUrl = server.base() + "/web?query=";
    }

    // Each line gets its own newline, so an empty vector gives an empty text. run({}) still clicks
    // the start button, which is enough to open the prefix table.
    void run(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines) {
            text += l + "\n";
        }
        form->Memo1->setLines(text);
        form->suiButton1Click();
        waitForWorkers();
    }

    // An ASSERT in a void helper only leaves the helper, not the calling test. processEvents then
    // delivers the results that the workers queued to the window, before any row is read.
    static void waitForWorkers()
    {
        ASSERT_TRUE(workersDone(20000));
        QCoreApplication::processEvents();
    }

    // Fetched pages pass through *.tmp files in the user's temporary folder. Every test expects
    // none to be left once the workers are done, on success and on failure alike.
    QStringList pageFiles() const
    {
        return QDir(QString::fromStdString(QFile::encodeName(platform::userTempFolder()).toStdString()))
            .entryList({QStringLiteral("*.tmp")}, QDir::Files);
    }

    // Each row is the list caption (the key) followed by its subitems. In the expectations these
    // are the key and three texts, and a web answer such as "江苏-中国电信" splits at the dash with a
    // single blank in the middle.
    std::vector<std::vector<std::string>> rows() const
    {
        std::vector<std::vector<std::string>> out;
        const platform::ListModel* list = form->LVUsers->items();
        for (int i = 0; i < list->count(); ++i) {
            std::vector<std::string> row{list->caption(i)};
            row.insert(row.end(), list->item(i).subItems.begin(), list->item(i).subItems.end());
            out.push_back(row);
        }
        return out;
    }
};

} // namespace

TEST_F(WebLookup, AMissIsFetchedShownStoredAndThenAnsweredLocally)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html; charset=gbk");
    });
    server.start();
    useServer(server);

    run({"13900012345"});
    ASSERT_EQ(server.requests().size(), 1u);
    // Only one request is made, and it carries the padded prefix rather than the full number.
    EXPECT_EQ(server.requests()[0].query, "query=13900010000"); // the prefix, never the number
    EXPECT_EQ(rows(),
              (std::vector<std::vector<std::string>>{{"13900012345", fromUtf8("江苏"), " ", fromUtf8("中国电信")}}));
    // PendingCount is back to 0, and the status panel shows that count after its label.
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + "0");
    EXPECT_TRUE(form->Timer2->enabled());
    EXPECT_TRUE(pageFiles().isEmpty());

    // The same prefix later: answered from the stored range, no second request.
    run({"13900019999"});
    // The count stays at one because the second key falls inside the range stored from the first
    // answer.
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[1], (std::vector<std::string>{"13900019999", fromUtf8("江苏"), " ", fromUtf8("中国电信")}));
}

TEST_F(WebLookup, KeysOfOneMissingPrefixWaitForItsOneFetchAndEachGetsItsRow)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
    });
    server.start();
    useServer(server);
    // This run has no keys. It only opens the table, so that LookupLocal can be called directly.
    run({}); // opens the prefix table
    // Both local steps run before the web answer is in, as when the two keys are dispatched
    // close together: the second waits for the first one's fetch.
    form->PendingCount = 2;
    form->LookupLocal("13900012345");
    form->LookupLocal("13900012346");
    waitForWorkers();
    // Both keys share prefix 1390001, so the second key waits on the first key's fetch instead of
    // sending its own request.
    EXPECT_EQ(server.requests().size(), 1u);
    const std::vector<std::string> texts{fromUtf8("江苏"), " ", fromUtf8("中国电信")};
    ASSERT_EQ(rows().size(), 2u);
    for (const auto& row : rows()) {
        EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.end()), texts);
    }
    EXPECT_EQ(rows()[0][0], "13900012345");
    EXPECT_EQ(rows()[1][0], "13900012346");
    EXPECT_EQ(form->PendingCount, 0);
}

TEST_F(WebLookup, AKeyWhosePrefixWasStoredMeanwhileGetsTheStoredRecords)
{
    const QByteArray database = QFile::encodeName(programFolder() + QStringLiteral("myid.mdb"));
    LoopbackServer server;
    // The handler runs on the server's thread while the window is waiting for this page. It uses
    // its own SQLite connection to insert exactly the prefix 1390001 before replying.
    server.get("/web", [&](const httplib::Request&, httplib::Response& res) {
        // Another program learns the prefix while this page is on its way.
        sqlite3* other = nullptr;
        sqlite3_open(database.constData(), &other);
        sqlite3_exec(other, "insert into TMobile values(1390001, 1390001, '浙江省', '杭州市', '中国移动')", nullptr,
                     nullptr, nullptr);
        sqlite3_close(other);
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
    });
    server.start();
    useServer(server);
    run({"13900012345"});
    // The stored record wins: the page's answer is dropped from the row.
    EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{
                          {"13900012345", fromUtf8("浙江省"), fromUtf8("杭州市"), fromUtf8("中国移动")}}));
    // The stored texts are still the other connection's, so the page's answer did not overwrite
    // them.
    EXPECT_EQ(storedTexts("13900012345"),
              (std::vector<std::string>{fromUtf8("浙江省"), fromUtf8("杭州市"), fromUtf8("中国移动")}));
    EXPECT_EQ(form->PendingCount, 0);
}

TEST_F(WebLookup, PagesWithoutAnAnswerLowerTheCountAndLeaveNoFile)
{
    // A page without an answer keeps its number with empty texts and stores nothing.
    const struct {
        const char* what;
        std::string body;
        std::string type;
    } cases[] = {
        {"no marker", "<html>nothing here</html>", "text/html"},
        {"empty body", "", "text/html"},
        {"a head of meta tags that makes a charset search backtrack", testsupport::backtrackingHead(16384, 64),
         "text/html"},
        // The markers are there and the answer between them is empty.
        {"place before source", "0123456789x" + fromUtf8("号码归属地") + searchPage("a-b"), "text/html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list and the count are reset for each case, so the expectations see only this case's
        // row.
        form->LVUsers->items()->clear();
        form->PendingCount = 0;
        LoopbackServer server;
        server.get("/web", [&](const httplib::Request&, httplib::Response& res) { res.set_content(c.body, c.type); });
        server.start();
        useServer(server);
        // Each case gets its own prefix, so nothing stored or in flight from an earlier case can
        // answer it. Case 0 gives 13910000000, and case 2 gives 139 followed by 10020000, which is
        // prefix 1391002.
        const std::string key = "139" + std::to_string(10000000 + 10000 * static_cast<int>(&c - cases));
        run({key});
        EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{key, "", "", ""}}));
        EXPECT_TRUE(storedTexts(key).empty());
        EXPECT_EQ(form->PendingCount, 0);
        // Even a page that yields nothing must leave no temporary file behind.
        EXPECT_TRUE(pageFiles().isEmpty());
    }
}

TEST_F(WebLookup, AnAnswerThatSaysNothingIsNotStoredAndTheNextRunAsksAgain)
{
    // The search answers a dash between blanks at first, and the place once it knows it.
    std::atomic<bool> knowsIt{false};
    LoopbackServer server;
    server.get("/web", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(knowsIt ? fromUtf8("江苏-中国电信") : std::string(" - ")), "text/html");
    });
    server.start();
    useServer(server);

    // Both keys share prefix 1390001, so one request answers both, and the blank-dash answer
    // leaves both rows empty.
    run({"13900012345", "13900016789"});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(rows(),
              (std::vector<std::vector<std::string>>{{"13900012345", "", "", ""}, {"13900016789", "", "", ""}}));
    EXPECT_TRUE(storedTexts("13900012345").empty());
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_TRUE(pageFiles().isEmpty());

    knowsIt = true;
    // The same prefix is fetched again because the blank answer was not stored.
    run({"13900019999"});
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[2], (std::vector<std::string>{"13900019999", fromUtf8("江苏"), " ", fromUtf8("中国电信")}));
    EXPECT_EQ(storedTexts("13900019999"), (std::vector<std::string>{fromUtf8("江苏"), " ", fromUtf8("中国电信")}));
}

TEST_F(WebLookup, FailedFetchesLowerTheCountOnceAndLeaveNoPageFile)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("query");
        // The 1500 ms delay outlasts the 500 ms total time-out set below.
        if (key == "13910020000") {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        if (key == "13910030000") {
            // A valid page padded with 8192 spaces exceeds the 4096-byte page limit.
            res.set_content(searchPage("a-b") + std::string(8192, ' '), "text/html");
            return;
        }
        if (key == "13910040000") {
            res.set_header("Content-Encoding", "gzip");
            // Sixteen MiB of zeros is sent gzip-compressed and declared through Content-Encoding.
            // The body on the wire is small, but it inflates far past the page limit.
            res.set_content(testsupport::gzipOfZeros(std::size_t{16} << 20), "application/octet-stream");
            return;
        }
        // The 404 carries a well-formed page, so the row stays empty because of the status alone.
        res.status = key == "13910010000" ? 404 : 200;
        res.set_content(searchPage("a-b"), "text/html");
    });
    server.start();
    // Both limits apply to every case below, and to the local refused case too.
    core::webLookupSettings().totalTimeoutMs = 500;
    core::webLookupSettings().pageLimitBytes = 4096;

    const struct {
        const char* what;
        std::string base;
        const char* key;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(testsupport::closedPort()), "13910000000"},
        {"404", server.base(), "13910010000"},
        {"time-out", server.base(), "13910020000"},
        {"past the page limit", server.base(), "13910030000"},
        {"gzip bomb", server.base(), "13910040000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core::webLookupSettings().searchUrl = c.base + "/web?query=";
        // PendingCount is not reset between cases. Each failed fetch must lower it exactly once,
        // back to where it stood before the run.
        const int before = form->PendingCount;
        run({c.key});
        // The number is kept, with empty texts, and nothing is stored.
        ASSERT_FALSE(rows().empty());
        EXPECT_EQ(rows().back(), (std::vector<std::string>{c.key, "", "", ""}));
        EXPECT_TRUE(storedTexts(c.key).empty());
        EXPECT_EQ(form->PendingCount, before);
        EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:") + std::to_string(before));
        // If the check fails, the message lists the leftover file names.
        EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
    }
    // Failed fetches raise no message box.
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(WebLookup, APageFolderThatCannotBeUsedIsASilentFailedFetch)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage("a-b"), "text/html");
    });
    server.start();
    useServer(server);
    // The folder name is built from the user id under the temporary folder, beside the plain file
    // and the missing path that the cases below plant.
    const QByteArray folder = QFile::encodeName(tempFolder() + QStringLiteral("tarvel-") + QString::number(getuid()));
    const QByteArray plainFile = QFile::encodeName(tempFolder() + QStringLiteral("not-a-folder"));
    const QByteArray missing = QFile::encodeName(tempFolder() + QStringLiteral("missing"));
    // The original TMPDIR is kept here and put back at the end of each case.
    const QByteArray tmp = qgetenv("TMPDIR");
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a folder others may write",
         [&] {
             // An ASSERT inside the lambda only returns from the lambda, not from the test.
             ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
             // mkdir's mode is reduced by the umask, so chmod is what leaves the folder writable
             // by everyone.
             ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
         }},
        {"TMPDIR naming a file",
         [&] {
             QFile file(QString::fromLocal8Bit(plainFile));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             qputenv("TMPDIR", plainFile);
         }},
        {"TMPDIR naming a folder that does not exist", [&] { qputenv("TMPDIR", missing); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->LVUsers->items()->clear();
        c.plant();
        // The middle key lies in the stored 138 range and is answered locally. The other two need
        // the web.
        run({"13910000000", "13800001234", "13920000000"});
        // Rows come as their answers do: compared in the order of the numbers.
        std::vector<std::vector<std::string>> got = rows();
        // Sorting makes the comparison independent of the order in which the answers arrive.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                           {"13800001234", fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")},
                           {"13910000000", "", "", ""},
                           {"13920000000", "", "", ""}}));
        EXPECT_EQ(form->PendingCount, 0);
        // No request reaches the server: the lookup fails before fetching when it cannot use the
        // page folder.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(testsupport::dialogs().boxes.empty());
        EXPECT_TRUE(QDir(QString::fromLocal8Bit(folder)).entryList(QDir::Files).isEmpty());
        // The lookup must not create the missing folder that TMPDIR names.
        EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(missing)));
        qputenv("TMPDIR", tmp);
        // Only the first case creates this folder; removing it keeps later cases and tests clean.
        QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    }
}

TEST_F(WebLookup, AnAnswerWaitingPastTheStoreTimeOutIsShownAndNotStored)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
    });
    server.start();
    useServer(server);
    // The store waits at most 100 ms for the lock before giving up.
    core::webLookupSettings().storeBusyTimeoutMs = 100;
    // Another program holds the table's write lock throughout.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(programFolder() + QStringLiteral("myid.mdb")).constData(), &other),
              SQLITE_OK);
    // "begin immediate" takes the database's write lock at once and holds it until the rollback
    // below, across the whole run.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    run({"13900012345"});
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Even though storing timed out, the row still shows the web answer.
    EXPECT_EQ(rows(),
              (std::vector<std::vector<std::string>>{{"13900012345", fromUtf8("江苏"), " ", fromUtf8("中国电信")}}));
    EXPECT_EQ(form->PendingCount, 0);
    // Nothing stored: the next key of the prefix goes to the web again.
    run({"13900019999"});
    // Two requests: the first answer was never stored, so the second key of the same prefix is
    // fetched again.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(WebLookup, RedirectsAreFollowedAndUtf8PagesGiveTheSameAnswer)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        // The query is carried over, so the redirected request still names the prefix.
        res.set_redirect("/real?query=" + req.get_param_value("query"));
    });
    server.get("/real", [](const httplib::Request&, httplib::Response& res) {
        // The literal is UTF-8 source text, and its charset is declared only by the meta tag, not
        // by the response's content type.
        res.set_content("<html><head><meta http-equiv='Content-Type' content='text/html; charset=utf-8'></head>"
                        "<body>来自ab<b>:1浙江-中国联通</nobr>号码归属地</body></html>",
                        "text/html");
    });
    server.start();
    useServer(server);
    run({"13920000000"});
    // The redirect and its target each count as one request.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(rows(),
              (std::vector<std::vector<std::string>>{{"13920000000", fromUtf8("浙江"), " ", fromUtf8("中国联通")}}));
}

TEST_F(WebLookup, AnAnswerCutThroughACharacterIsShownAsCutAndStoredWithAQuestionMark)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        // Four bytes of filler instead of five, so the cut starts a byte early, in the
        // middle of the first character.
        res.set_content("<body>" + fromUtf8("来自") + "ab<b>:" + fromUtf8("江苏-x") + "</nobr>" +
                            fromUtf8("号码归属地"),
                        "text/html");
    });
    server.start();
    useServer(server);
    run({"13930000000"});
    ASSERT_EQ(rows().size(), 1u);
    // The expected display drops the first byte of the two-byte GBK 江 and keeps 苏 whole.
    const std::string half = fromUtf8("江").substr(1) + fromUtf8("苏");
    EXPECT_EQ(rows()[0][1], half);
    // This key has the same prefix, so it is answered from the stored range, with no fetch.
    run({"13930009999"}); // the stored range: the broken half came back as '?'
    ASSERT_EQ(rows().size(), 2u);
    // The stored text still ends in 苏's last byte but contains a '?' where the broken byte was.
    EXPECT_EQ(rows()[1][1].back(), fromUtf8("苏").back());
    EXPECT_NE(rows()[1][1].find('?'), std::string::npos);
}
