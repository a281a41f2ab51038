// Two programs on one prefix database: two --web runs storing the same misses at once, and a
// lookup on a file whose commit was cut short by a crash.
#include "WebRunFixture.h"

#include "support/LoopbackServer.h"
#include "tools/ExitStatus.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

const char* const kHeader = "手机,省,市,类型\r\n";

// The answer for prefix 13900nn: "Pnn-Tnn".
std::string answerFor(const std::string& key)
{
    const std::string nn = key.substr(5, 2);
    return "<html><body>来自ab<b>:1P" + nn + "-T" + nn + "</nobr>号码归属地</body></html>";
}

// Holds each page until both runs have asked for it, so the two store every answer at once.
class PairedPages {
public:
    void arrive(const std::string& key)
    {
        std::unique_lock lock(m_mutex);
        ++m_asked[key];
        m_changed.notify_all();
        // Bounded: a run that stopped asking must not stall the other.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_asked[key] >= 2; });
    }
    void waitForBoth(const std::string& key)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_asked[key] >= 2; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, int> m_asked;
};

using SharedDatabase = WebRunFixture;

} // namespace

TEST_F(SharedDatabase, TwoRunsStoringTheSameMissesGetEveryAnswerAndStoreEachPrefixOnce)
{
    PairedPages pairs;
    LoopbackServer server;
    server.get("/web", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("query");
        pairs.arrive(key);
        res.set_content(answerFor(key), "text/html; charset=utf-8");
    });
    server.start();

    constexpr int kPrefixes = 30;
    QByteArray input;
    QByteArray expected = kHeader;
    for (int n = 0; n < kPrefixes; ++n) {
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        input += "13900" + nn + "1234\n";
        expected += "\"13900" + nn + "1234\",\"P" + nn + "\",\" \",\"T" + nn + "\"\r\n";
    }
    // Another program holds the table while the first answer arrives in both runs: both have
    // looked the prefix up before either may store it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    const QStringList arguments{QStringLiteral("--web"),        QStringLiteral("--utf8"),
                                QStringLiteral("--db"),         m_db,
                                QStringLiteral("--search-url"), QString::fromStdString(server.base() + "/web?query=")};
    QProcess first;
    QProcess second;
    startLookupTool(first, arguments, input);
    startLookupTool(second, arguments, input);
    pairs.waitForBoth("13900000000"); // the first prefix, as the search is asked for it
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const ToolRun runs[] = {finishLookupTool(first), finishLookupTool(second)};

    for (const ToolRun& run : runs) {
        EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
        EXPECT_EQ(run.out, expected);
    }
    // Between them the two runs learned every prefix once.
    EXPECT_NE(runs[0].err.indexOf(" learned from the web"), -1);
    for (int n = 0; n < kPrefixes; ++n) {
        SCOPED_TRACE(n);
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        EXPECT_EQ(stored(1390000 + n), std::vector<std::string>{"P" + nn + "| |T" + nn});
    }
    EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
}

TEST_F(SharedDatabase, ALookupAfterACrashDuringACommitRollsTheJournalBack)
{
    // A crash mid-commit, as the disk holds it: a writer changed the file's pages beyond what
    // its cache holds (so SQLite wrote them to the file, the old pages in the journal), and the
    // file and journal are copied while it still holds its lock. Nobody holds a lock on the
    // copies: their journal is hot.
    const QString crashed = folder.path(QStringLiteral("crashed.mdb"));
    {
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(m_db).constData(), &writer), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(writer,
                               "pragma cache_size = 2; begin;"
                               "update TMobile set Sec = 'lost', City = 'lost' where HB = 1380000;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < 3000; ++i) {
            const std::string insert = "insert into TMobile values(" + std::to_string(1390000 + i) + ", " +
                                       std::to_string(1390000 + i) + ", '" + std::string(100, 'x') + "', 'y', 'z')";
            ASSERT_EQ(sqlite3_exec(writer, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_TRUE(QFile::exists(m_db + QStringLiteral("-journal")));
        ASSERT_TRUE(QFile::copy(m_db, crashed));
        ASSERT_TRUE(QFile::copy(m_db + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
        sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    }

    const QByteArray expected = QByteArray(kHeader) + "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n" +
                                "\"13900001234\",\"\",\"\",\"\"\r\n";
    const ToolRun result =
        runLookupTool({QStringLiteral("--utf8"), QStringLiteral("--db"), crashed}, "13800001234\n13900001234\n");
    EXPECT_EQ(result.status, tools::kExitOk) << result.err.toStdString();
    EXPECT_EQ(result.out, expected);
    EXPECT_FALSE(QFile::exists(crashed + QStringLiteral("-journal")));

    // The file holds what it held before the commit began, whole.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(crashed).constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*), (select quick_check from pragma_quick_check) from TMobile", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
