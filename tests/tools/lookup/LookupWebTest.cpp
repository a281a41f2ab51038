// tarvel-lookup --web against a search page on loopback: misses fetched one at a time, cut and
// stored as the window stores them, and answered from the table on the next run; failed
// fetches (a page folder that cannot be used among them) and a locked table each end with their
// own status, the output complete.
#include "WebRunFixture.h"

#include "core/web/SearchSettings.h"
#include "platform/text/Gbk.h"
#include "support/LoopbackServer.h"
#include "support/SearchPages.h"
#include "tools/ExitStatus.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace tarvel;
using namespace tarvel::testsupport;
using platform::gbk::fromUtf8;

using testsupport::searchPage;

namespace {

// Fixture with a loopback search page whose answer depends on the key's prefix; the database,
// folders and helpers such as stored and pageFiles come from WebRunFixture.
class LookupWeb : public WebRunFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the handler is registered and the server started.
        WebRunFixture::SetUp();
        // 1390000 is answered, 1370000 has a page without an answer, 1350000 one whose answer
        // says nothing, 1360000 is an error.
        server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
            // rfind at position 0 is a prefix test on the query value, which the tool fills with
            // the prefix padded with zeros, e.g. 13900000000.
            const std::string key = req.get_param_value("query");
            if (key.rfind("1390000", 0) == 0) {
                // The answer is sent as GBK and cut at the dash: 江苏-中国电信 becomes province 江苏 and
                // type 中国电信, with a city stored as a single space.
                res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html; charset=gbk");
            } else if (key.rfind("1350000", 0) == 0) {
                // Both sides of the dash are blank, which the tool counts as without a web answer
                // rather than as a failed fetch.
                res.set_content(searchPage(" - "), "text/html; charset=gbk");
            } else if (key.rfind("1360000", 0) == 0) {
                // An error status is a failed fetch and gives the run the web exit status.
                res.status = 500;
            } else {
                // A page with no answer: its keys are written as not found, with status 0.
                res.set_content("<html>nothing here</html>", "text/html");
            }
        });
        server.start();
    }

    // An empty searchUrl means this fixture's server. extra defaults to --web alone, so output is
    // in GBK unless --utf8 is added.
    ToolRun run(const QByteArray& input, QStringList extra = {QStringLiteral("--web")}, const QString& searchUrl = {})
    {
        return runWeb(input, searchUrl.isEmpty() ? server.base() + "/web?query=" : searchUrl.toStdString(), extra);
    }

    LoopbackServer server;
};

// The header is UTF-8; runs without --utf8 compare against gbkBytes(kHeader).
const char* const kHeader = "手机,省,市,类型\r\n";

TEST_F(LookupWeb, AnAnswerIsStoredAndAnsweredLocallyAfterwards)
{
    const QByteArray input = "13900001111\n13800001234\n13900002222\n";
    // Web answers are written with a single-space city, as they are stored.
    const QByteArray expected = QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n" +
                                "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n" +
                                "\"13900002222\",\"江苏\",\" \",\"中国电信\"\r\n";

    const ToolRun first = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, expected);
    // One prefix is counted as learned even though two rows use it.
    EXPECT_NE(first.err.indexOf("1 learned from the web"), -1) << first.err.toStdString();
    // One request: the second key of the prefix is answered by what the first one stored.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "query=13900000000"); // the prefix, never the number
    // stored lists a prefix's records as province|city|type.
    EXPECT_EQ(stored(1390000), std::vector<std::string>{"江苏| |中国电信"});
    // The page file the fetch used is gone once the run ends.
    EXPECT_TRUE(pageFiles().isEmpty());

    // The next run finds the prefix in the table: same rows, no request.
    const ToolRun second = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(second.out, expected);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(stored(1390000).size(), 1u);
}

TEST_F(LookupWeb, TheSummaryCountsTheRowsOfAnswersLearnedDuringTheRun)
{
    // Two keys of a prefix the web answers (a place the run adds), one the table holds, one
    // whose page holds no answer.
    const QString summary = folder.path(QStringLiteral("summary.csv"));
    // Four rows: two from the answer learned in this run, one from the table and one miss, so each
    // share is a quarter or a half.
    const ToolRun counted =
        run("13900001111\n13800001234\n13900002222\n13700001234\n",
            {QStringLiteral("--web"), QStringLiteral("--utf8"), QStringLiteral("--summary"), summary});
    EXPECT_EQ(counted.status, 0) << counted.err.toStdString();
    // The learned answer's blank city counts as 未知 under 江苏, so the 市 group holds 江苏/未知 twice.
    EXPECT_EQ(folder.readFile(QStringLiteral("summary.csv")).toStdString(),
              "分组,省,名称,个数,占比\r\n"
              "\"类型\",\"\",\"中国电信\",\"2\",\"50.0\"\r\n\"类型\",\"\",\"未知\",\"1\",\"25.0\"\r\n"
              "\"类型\",\"\",\"中国移动\",\"1\",\"25.0\"\r\n"
              "\"省\",\"\",\"江苏\",\"2\",\"50.0\"\r\n\"省\",\"\",\"北京市\",\"1\",\"25.0\"\r\n"
              "\"省\",\"\",\"未知\",\"1\",\"25.0\"\r\n"
              "\"市\",\"江苏\",\"未知\",\"2\",\"50.0\"\r\n\"市\",\"北京市\",\"北京市\",\"1\",\"25.0\"\r\n"
              "\"市\",\"未知\",\"未知\",\"1\",\"25.0\"\r\n");
}

TEST_F(LookupWeb, MissesWithoutAnAnswerAreAskedOncePerPrefix)
{
    // Two keys of one prefix whose page holds no answer: one request serves both.
    const QByteArray input = "13700001111\n13700002222\n";
    const QByteArray missRows = "\"13700001111\",\"\",\"\",\"\"\r\n\"13700002222\",\"\",\"\",\"\"\r\n";

    const ToolRun noAnswer = run(input);
    EXPECT_EQ(noAnswer.status, 0);
    EXPECT_EQ(noAnswer.out, gbkBytes(kHeader) + missRows);
    EXPECT_EQ(server.requests().size(), 1u);
    // A page without an answer stores nothing.
    EXPECT_TRUE(stored(1370000).empty());

    // A search page that cannot be reached: misses as well, and no page file left behind.
    const ToolRun unreachable =
        run(input, {QStringLiteral("--web")}, QStringLiteral("http://127.0.0.1:%1/web?query=").arg(closedPort()));
    EXPECT_EQ(unreachable.status, tools::kExitWeb);
    EXPECT_EQ(unreachable.out, gbkBytes(kHeader) + missRows);
    EXPECT_TRUE(pageFiles().isEmpty());

    // Without --web nothing is asked.
    const ToolRun offline = run("13900001111\n", {});
    // The fixture server has seen no request since the first run: the unreachable run asked
    // elsewhere, and this one asks nothing.
    EXPECT_EQ(offline.out, gbkBytes(kHeader) + "\"13900001111\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LookupWeb, AnAnswerThatSaysNothingIsCountedWithoutAnAnswerAndAskedAgainNextRun)
{
    const QByteArray input = "13500001111\n13500002222\n";
    const QByteArray missRows = "\"13500001111\",\"\",\"\",\"\"\r\n\"13500002222\",\"\",\"\",\"\"\r\n";
    // Each run asks once for the shared prefix. Since nothing is stored, the next run asks again,
    // taking the total from 1 to 2.
    for (const std::size_t requests : {1u, 2u}) {
        const ToolRun result = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QByteArray(kHeader) + missRows);
        // The count is of fetches, not keys: two keys, one answer that says nothing.
        EXPECT_NE(result.err.indexOf("1 without a web answer"), -1) << result.err.toStdString();
        EXPECT_NE(result.err.indexOf(" 0 learned from the web"), -1) << result.err.toStdString();
        EXPECT_EQ(server.requests().size(), requests);
        EXPECT_TRUE(stored(1350000).empty());
    }
}

TEST_F(LookupWeb, AnAnswerTheDatabaseRefusesIsShownAndReported)
{
    // A table that takes no new records.
    m_db = folder.makeDatabase(std::string(kPlainSchema) + "create trigger frozen before insert on TMobile begin "
                                                           "select raise(abort, 'the table is frozen'); end;",
                               QStringLiteral("frozen.mdb"));
    // The run reads the frozen database now in m_db, as the frozen.mdb message shows. The answer
    // is still written although storing it fails, and the status reports the database.
    const ToolRun result = run("13900001111\n", {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(result.status, tools::kExitDatabase);
    EXPECT_EQ(result.out, QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n");
    EXPECT_NE(result.err.indexOf("frozen.mdb: could not store 1 web answer: "), -1) << result.err.toStdString();
    EXPECT_NE(result.err.indexOf("the table is frozen"), -1) << result.err.toStdString();
}

} // namespace

namespace {

// Each piece in the error output.
void expectMessages(const ToolRun& run, const std::vector<std::string>& pieces)
{
    // Each piece is a substring search in standard error; a miss prints the whole error output and
    // the missing piece.
    for (const std::string& piece : pieces) {
        EXPECT_NE(run.err.indexOf(piece.c_str()), -1) << run.err.toStdString() << " lacks " << piece;
    }
}

TEST_F(LookupWeb, FailedFetchesKeepTheOutputCompleteAndEndWithStatusSix)
{
    LoopbackServer slow;
    slow.get("/web", [](const httplib::Request&, httplib::Response& res) {
        // Sleeps three times the 1000 ms --fetch-timeout given below, so the fetch times out.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        res.set_content(searchPage("a-b"), "text/html");
    });
    slow.start();
    LoopbackServer large;
    large.get("/web", [](const httplib::Request&, httplib::Response& res) {
        // 5000 spaces after the page push it past the 4096-byte --page-limit.
        res.set_content(searchPage("a-b") + std::string(5000, ' '), "text/html");
    });
    large.start();

    const QByteArray missRow = "\"13600001111\",\"\",\"\",\"\"\r\n";
    const struct {
        const char* what;
        std::string url;
        std::string reason;
    } cases[] = {
        {"nothing listens", "http://127.0.0.1:" + std::to_string(closedPort()) + "/web?query=", "onnect"},
        {"an error status", server.base() + "/web?query=", "500"},
        {"a time-out", slow.base() + "/web?query=", "timed out"},
        {"a page past the limit", large.base() + "/web?query=", "longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun result =
            run("13600001111\n",
                {QStringLiteral("--web"), QStringLiteral("--utf8"), QStringLiteral("--fetch-timeout"),
                 QStringLiteral("1000"), QStringLiteral("--page-limit"), QStringLiteral("4096")},
                QString::fromStdString(c.url));
        EXPECT_EQ(result.status, tools::kExitWeb) << result.err.toStdString();
        EXPECT_EQ(result.out, QByteArray(kHeader) + missRow);
        // Each case writes exactly two lines: the run's counts, and the failure, whose reason
        // follows the colon.
        expectMessages(result, {"1 not found, 0 learned from the web, 1 web fetch failed\n",
                                "tarvel-lookup: 1 web fetch failed, their numbers written as not found: ", c.reason});
        EXPECT_EQ(result.err.count('\n'), 2);
        EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
    }
    // A failed fetch stores nothing.
    EXPECT_TRUE(stored(1360000).empty());
}

TEST_F(LookupWeb, TheSummaryCountsFailedFetchesApartFromPagesWithoutAnAnswer)
{
    // Five keys over four prefixes: 1390000 answered, 1370000 without an answer, 1360000 failing
    // for two keys, 1380000 from the table.
    const QByteArray input = "13900001111\n13700001111\n13600001111\n13600002222\n13800001234\n";
    const QByteArray expected = QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n" +
                                "\"13700001111\",\"\",\"\",\"\"\r\n" + "\"13600001111\",\"\",\"\",\"\"\r\n" +
                                "\"13600002222\",\"\",\"\",\"\"\r\n" +
                                "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    const ToolRun result = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(result.status, tools::kExitWeb);
    EXPECT_EQ(result.out, expected);
    // Not found counts numbers (one without an answer plus the failed prefix's two: 3), while
    // failures count fetches (1).
    expectMessages(result, {"5 numbers, 5 rows, 3 not found, 1 learned from the web, 1 without a web answer, "
                            "1 web fetch failed\n"});
    // A prefix whose fetch failed is not asked again in the run.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(stored(1390000), std::vector<std::string>{"江苏| |中国电信"});

    // Quiet: the summary goes, the failure's line stays.
    const ToolRun quiet = run("13600001111\n", {QStringLiteral("--web"), QStringLiteral("-q")});
    EXPECT_EQ(quiet.status, tools::kExitWeb);
    EXPECT_TRUE(quiet.err.startsWith("tarvel-lookup: 1 web fetch failed")) << quiet.err.toStdString();
    EXPECT_EQ(quiet.err.count('\n'), 1);
}

TEST_F(LookupWeb, ThreeFetchesInARowWithoutAnAnswerGiveUpTheWebForTheRestOfTheRun)
{
    // An HTTP error between the time-outs starts the count again: the run gives up only at
    // the third time-out in a row, and every later miss is written as not found unasked.
    QByteArray input = "13510000001\n13600001111\n13520000001\n13530000001\n13540000001\n";
    input += "13800001234\n13550000001\n13550000002\n";
    // Every prefix but 1360000 sleeps 1500 ms, past the 300 ms --fetch-timeout; 1360000 gets an
    // immediate error status.
    LoopbackServer mixed;
    mixed.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("query").rfind("1360000", 0) == 0) {
            res.status = 500;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
    });
    mixed.start();
    const ToolRun result = run(
        input,
        {QStringLiteral("--web"), QStringLiteral("--utf8"), QStringLiteral("--fetch-timeout"), QStringLiteral("300")},
        QString::fromStdString(mixed.base() + "/web?query="));
    EXPECT_EQ(result.status, tools::kExitWeb) << result.err.toStdString();
    QByteArray expected = kHeader;
    for (const char* key : {"13510000001", "13600001111", "13520000001", "13530000001", "13540000001"}) {
        expected += QByteArray("\"") + key + "\",\"\",\"\",\"\"\r\n";
    }
    expected += "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    expected += "\"13550000001\",\"\",\"\",\"\"\r\n\"13550000002\",\"\",\"\",\"\"\r\n";
    // 13800001234 is still answered from the table after the web is given up.
    EXPECT_EQ(result.out, expected);
    // 1351, 1360 (an answer), then 1352, 1353, 1354 time out: given up; 1355 is not asked.
    expectMessages(result,
                   {"8 numbers, 8 rows, 7 not found, 0 learned from the web, 5 web fetches failed, 2 not asked\n",
                    "tarvel-lookup: 5 web fetches failed, their numbers written as not found: ",
                    "tarvel-lookup: gave up on the web after 3 fetches in a row without an answer; 2 numbers "
                    "not asked, written as not found\n"});
    EXPECT_TRUE(pageFiles().isEmpty());
}

TEST_F(LookupWeb, TheSearchAddressComesFromTheUsersSettingsUnlessTheCallNamesOne)
{
    // The tool reads searchUrl from this settings file; its folder may not exist yet.
    const QString settingsFile = core::searchSettingsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).path()));
    // Truncate so each write replaces the previous settings entirely.
    const auto writeSettings = [&](const QByteArray& text) {
        QFile out(settingsFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    };
    const QStringList web{QStringLiteral("--web"), QStringLiteral("--utf8")};
    const QByteArray answered = QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n";

    // The settings' address, taken when the call names none.
    writeSettings("[web]\nsearchUrl=" + QByteArray::fromStdString(server.base()) + "/web?query=\n");
    // runLookupTool is called directly, so no --search-url is passed and the settings' address is
    // used.
    ToolRun result = runLookupTool(QStringList{QStringLiteral("--db"), m_db} + web, "13900001111\n");
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, answered);
    EXPECT_EQ(server.requests().size(), 1u);

    // One that is no web address: said on standard error, and the default kept (a known number
    // here, so the test asks no real search).
    for (const char* value : {"file:///etc/passwd?", "javascript:alert(1)"}) {
        SCOPED_TRACE(value);
        writeSettings(QByteArray("[web]\nsearchUrl=") + value + "\n");
        result = runLookupTool(QStringList{QStringLiteral("--db"), m_db} + web, "13800001111\n");
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        expectMessages(result, {"tarvel.conf: searchUrl " + std::string(value) +
                                " is not an http or https address; asking https://www.sogou.com/web?query= instead\n"});
        EXPECT_EQ(result.out, QByteArray(kHeader) + "\"13800001111\",\"北京市\",\"北京市\",\"中国移动\"\r\n");
    }
    // Neither refused setting sent a request to the fixture server.
    EXPECT_EQ(server.requests().size(), 1u);

    // --search-url wins over the settings; one that is no web address is a wrong call.
    writeSettings("[web]\nsearchUrl=http://127.0.0.1:1/web?query=\n");
    // The settings now name port 1; the run still exits 0 because run passes the fixture server's
    // address with --search-url.
    result = run("13900001111\n", web);
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(server.requests().size(), 1u); // answered from the table now
    for (const char* value : {"file:///tmp/x?q=", "ftp://h/web?query=", "web?query="}) {
        SCOPED_TRACE(value);
        // A bad --search-url is a usage error: nothing is written, not even the header.
        result = run("13900001111\n", web, QString::fromLatin1(value));
        EXPECT_EQ(result.status, tools::kExitUsage);
        EXPECT_TRUE(result.out.isEmpty());
        expectMessages(result, {"--search-url takes an http or https address"});
    }
    // The settings are deleted so later tests see none.
    QFile::remove(settingsFile);
}

TEST_F(LookupWeb, ASettingsFileThatCannotBeReadRefusesTheWebWithStatusTwo)
{
    const QString file = core::searchSettingsFile();
    const std::string name = QFile::encodeName(file).toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const auto write = [&](const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    const QStringList web{QStringLiteral("--db"), m_db, QStringLiteral("--web"), QStringLiteral("--utf8")};
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(file)); }, "Is a directory"},
        {"3 GB, sparse",
         [&] {
             write("[web]\n");
             // Grows the file to 3 GiB without writing data, so the 64 KiB limit is reached by
             // size alone.
             ASSERT_EQ(::truncate(name.c_str(), off_t{3} << 30), 0);
         },
         "larger than 64 KiB"},
        {"a line that is no setting", [&] { write("[web]\n\nsearchUrl\n"); }, "line 3 is neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clear whatever the previous case left, a file, FIFO or folder, before making the next.
        QFile::remove(file);
        QDir(file).removeRecursively();
        c.make();
        const ToolRun result = runLookupTool(web, "13900001111\n");
        EXPECT_EQ(result.status, tools::kExitUsage);
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        // One line names the file, gives the reason in parentheses and says --web is refused.
        expectMessages(result, {"tarvel-lookup: " + name + ": cannot be read (", c.reason, "--web is refused"});
        // Without --web the file is not needed.
        EXPECT_EQ(runLookupTool({QStringLiteral("--db"), m_db}, "13800001111\n").status, 0);
    }
    QFile::remove(file);
    QDir(file).removeRecursively();
    // No case reached the search page.
    EXPECT_TRUE(server.requests().empty());

    // A comma is part of the address; a refused one is shown with its escape escaped.
    write("[web]\nsearchUrl=" + QByteArray::fromStdString(server.base()) + "/web?tag=a,b&query=\n");
    ToolRun result = runLookupTool(web, "13900001111\n");
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    ASSERT_EQ(server.requests().size(), 1u);
    // The address is used as written, comma included, with the padded prefix appended after
    // query=.
    EXPECT_EQ(server.requests()[0].query, "tag=a,b&query=13900000000");
    // An escape character in the setting is printed as \x1b, so no raw escape reaches standard
    // error.
    write("[web]\nsearchUrl=\x1b[2Jjavascript:x\n");
    result = runLookupTool(web, "13800001111\n");
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    expectMessages(result, {"searchUrl \\x1b[2Jjavascript:x is not an http or https address"});
    EXPECT_FALSE(result.err.contains('\x1b'));
    QFile::remove(file);
}

TEST_F(LookupWeb, AnAnswerThatWaitsPastTheStoreTimeOutIsShownAndEndsWithStatusThree)
{
    // Another program holds the table's write lock for the whole run.
    sqlite3* other = nullptr;
    // A second connection to the same database file.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it until the rollback after the run.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // A short --store-timeout lets the store give up while the lock is still held.
    const ToolRun result = run("13900001111\n", {QStringLiteral("--web"), QStringLiteral("--utf8"),
                                                 QStringLiteral("--store-timeout"), QStringLiteral("200")});
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(result.status, tools::kExitDatabase);
    // The row is written from the fetched answer even though storing it failed.
    EXPECT_EQ(result.out, QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n");
    expectMessages(result, {"could not store 1 web answer: ", "locked"});
    EXPECT_TRUE(stored(1390000).empty());
}

TEST_F(LookupWeb, APageFolderThatCannotBeUsedFailsItsFetchesAndTheOutputIsComplete)
{
    QTemporaryDir elsewhere;
    // The target is private, so the symbolic-link case is refused for being a link, not for where
    // it points.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
    const QByteArray userFolder = QFile::encodeName(pageFolder());
    const QByteArray plainFile = QFile::encodeName(folder.writeFile(QStringLiteral("not-a-folder"), "x"));
    const QByteArray missing = QFile::encodeName(tmpPath() + QStringLiteral("/missing"));
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string reason;
        bool asRootToo;
    } cases[] = {
        {"a symbolic link",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), userFolder), 0); },
         userFolder.toStdString() + " is not a private folder", true},
        {"a folder others may write",
         [&] {
             // mkdir's mode is narrowed by the umask, so the folder is opened to everyone by chmod
             // afterwards.
             ASSERT_EQ(::mkdir(userFolder, 0700), 0);
             ASSERT_EQ(::chmod(userFolder, 0777), 0);
         },
         userFolder.toStdString() + " is not a private folder", true},
        {"a file", [&] { ASSERT_EQ(::close(::open(userFolder, O_CREAT | O_WRONLY, 0600)), 0); },
         userFolder.toStdString() + " is not a private folder", true},
        {"a folder its user may not write", [&] { ASSERT_EQ(::mkdir(userFolder, 0500), 0); },
         "Cannot create the page file " + userFolder.toStdString(), false},
        {"TMPDIR naming a file", [&] { qputenv("TMPDIR", plainFile); },
         "Cannot create the temporary folder " + plainFile.toStdString() + "/tarvel-", true},
        {"TMPDIR naming a folder that does not exist", [&] { qputenv("TMPDIR", missing); },
         "Cannot create the temporary folder " + missing.toStdString() + "/tarvel-", true},
    };
    const QByteArray expected = QByteArray(kHeader) + "\"13900001111\",\"\",\"\",\"\"\r\n" +
                                "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n" +
                                "\"13700001111\",\"\",\"\",\"\"\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (::getuid() == 0 && !c.asRootToo) {
            continue; // the superuser writes anywhere
        }
        c.plant();
        const QString output = folder.path(QStringLiteral("out.csv"));
        QFile::remove(output);
        // Each case is checked with the rows going to a file and to standard output.
        for (const bool toFile : {true, false}) {
            QStringList extra{QStringLiteral("--web"), QStringLiteral("--utf8")};
            if (toFile) {
                extra << QStringLiteral("-o") << output;
            }
            // Both misses fail their fetch before any request is made; 13800001234 comes from the
            // table.
            const ToolRun result = run("13900001111\n13800001234\n13700001111\n", extra);
            EXPECT_EQ(result.status, tools::kExitWeb) << result.err.toStdString();
            EXPECT_EQ(toFile ? folder.readFile(QStringLiteral("out.csv")) : result.out, expected);
            expectMessages(result,
                           {"3 numbers, 3 rows, 2 not found, 0 learned from the web, 2 web fetches failed\n",
                            "tarvel-lookup: 2 web fetches failed, their numbers written as not found: ", c.reason});
            // The counts line plus the failure line, nothing more.
            EXPECT_EQ(result.err.count('\n'), 2) << result.err.toStdString();
        }
        // Nothing was asked, and nothing written where the page files would have gone.
        EXPECT_TRUE(server.requests().empty());
        // The link's target stays empty, so nothing was written through the link.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        // The missing TMPDIR is not created by the run.
        EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(missing)));
        // Restore TMPDIR and clear what was planted, so the next case starts with no page folder.
        qputenv("TMPDIR", QFile::encodeName(tmpPath()));
        QFile::remove(pageFolder());
        ::chmod(userFolder, 0700);
        QDir(pageFolder()).removeRecursively();
    }
}

TEST_F(LookupWeb, ATemporaryFolderTurnedOverMidRunFailsTheLaterFetchesAlone)
{
    // While the first page is served the folder becomes writable by others: the next miss has
    // no page file to fetch into, and the run goes on without it.
    LoopbackServer turning;
    const QByteArray userFolder = QFile::encodeName(pageFolder());
    // userFolder is captured by reference; the handler runs on the server's thread during the
    // first fetch.
    turning.get("/web", [&](const httplib::Request&, httplib::Response& res) {
        ::chmod(userFolder, 0777);
        // a-b gives 13900001111 province a and type b.
        res.set_content(searchPage("a-b"), "text/html");
    });
    turning.start();
    const QString output = folder.path(QStringLiteral("out.csv"));
    const ToolRun result =
        run("13900001111\n13700001111\n13800001234\n", {QStringLiteral("--web"), QStringLiteral("-o"), output},
            QString::fromStdString(turning.base() + "/web?query="));
    EXPECT_EQ(result.status, tools::kExitWeb);
    expectMessages(result,
                   {"1 learned from the web, 1 web fetch failed\n", userFolder.toStdString(), "not a private folder"});
    // 13700001111's fetch fails before its request, on finding the folder writable by others.
    EXPECT_EQ(turning.requests().size(), 1u);
    // No --utf8, so the Chinese row is GBK; the ASCII rows read the same in either encoding.
    EXPECT_EQ(folder.readFile(QStringLiteral("out.csv")),
              gbkBytes(kHeader) + "\"13900001111\",\"a\",\" \",\"b\"\r\n\"13700001111\",\"\",\"\",\"\"\r\n" +
                  gbkBytes("\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n"));
    // The output is in place with no temporary file left beside it.
    EXPECT_TRUE(QDir(folder.path({})).entryList({QStringLiteral("out.csv.*")}).isEmpty());
}

TEST_F(LookupWeb, ALongLineWithAnUnknownPrefixIsAskedAmongOrdinaryLines)
{
    // A key of 300 bytes: its page file is named after its prefix, as any other key's.
    const struct {
        const char* what;
        QByteArray line;
        QByteArray row;
        int status;
    } cases[] = {
        {"answered", "1390000" + QByteArray(293, '5'), ",\"江苏\",\" \",\"中国电信\"\r\n", tools::kExitOk},
        {"without an answer", "1370000" + QByteArray(293, '6'), ",\"\",\"\",\"\"\r\n", tools::kExitOk},
        {"an error status", "1360000" + QByteArray(293, '7'), ",\"\",\"\",\"\"\r\n", tools::kExitWeb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The long key sits between ordinary keys. 13500001111's page answers with nothing, so it
        // is a miss without failing the run.
        const QByteArray input = "13800001234\n" + c.line + "\n13500001111\n13800005678\n";
        const ToolRun result = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        EXPECT_EQ(result.out, QByteArray(kHeader) + "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n" + "\"" +
                                  c.line + "\"" + c.row + "\"13500001111\",\"\",\"\",\"\"\r\n" +
                                  "\"13800005678\",\"北京市\",\"北京市\",\"中国移动\"\r\n");
        // The long line counts as a number and a row like the others.
        expectMessages(result, {"4 numbers, 4 rows, "});
        EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
    }
    // Only the answered case stores, once, under the long key's prefix.
    EXPECT_EQ(stored(1390000), std::vector<std::string>{"江苏| |中国电信"});
}

TEST_F(LookupWeb, ASignalDuringAFetchRemovesThePageFile)
{
    // SilentServer counts its connections; the 60000 ms --fetch-timeout keeps the fetch open until
    // the signal arrives.
    SilentServer silent;
    const QString output = folder.path(QStringLiteral("out.csv"));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << "signal " << signal << (toFile ? ", -o" : ", standard output"));
            QProcess process;
            // A test run in the background may have inherited these signals ignored.
            process.setChildProcessModifier([] {
                for (const int ending : {SIGTERM, SIGINT, SIGHUP}) {
                    std::signal(ending, SIG_DFL);
                }
            });
            QStringList arguments{QStringLiteral("--web"),
                                  QStringLiteral("--db"),
                                  m_db,
                                  QStringLiteral("--search-url"),
                                  QString::fromStdString(silent.base() + "/web?query="),
                                  QStringLiteral("--fetch-timeout"),
                                  QStringLiteral("60000")};
            if (toFile) {
                arguments << QStringLiteral("-o") << output;
            }
            // Taken before each start, since the server is shared by all iterations.
            const int connectionsBefore = silent.connections();
            // 13800001234 is answered from the table; 13900001111 misses and starts the fetch.
            startLookupTool(process, arguments, "13800001234\n13900001111\n");
            // The fetch is under way once the server holds its connection: the page file is there.
            bool waiting = false;
            for (int attempt = 0; attempt < 3000 && !waiting; ++attempt) {
                // Both the server's new connection and exactly one page file must be seen before
                // the signal is sent.
                waiting = silent.connections() > connectionsBefore && pageFiles().size() == 1;
                if (!waiting) {
                    QThread::msleep(10);
                }
            }
            ASSERT_TRUE(waiting) << pageFiles().join(u' ').toStdString();
            ::kill(static_cast<pid_t>(process.processId()), signal);
            ASSERT_TRUE(process.waitForFinished(30000));

            // QProcess reports a death by signal as CrashExit, with the signal number as exit
            // code.
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(process.exitCode(), signal);
            EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
            // With -o, nothing named out.csv is left behind, neither the output nor its temporary
            // file.
            EXPECT_TRUE(QDir(folder.path({})).entryList({QStringLiteral("out.csv*")}).isEmpty());
        }
    }
}

} // namespace
