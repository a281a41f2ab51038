// A web lookup's second half against a loopback search page and a real SQLite table: every
// outcome the window and tarvel-lookup --web apply, the texts each answers with, what reaches
// the table, and no page file left behind by any of them.
#include "core/web/WebOutcome.h"
#include "core/table/TableConnection.h"
#include "core/web/WebFetch.h"
#include "core/web/WebLookup.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "support/LoopbackServer.h"
#include "support/SearchPages.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;
using testsupport::searchPage;

namespace {

using Kind = core::WebOutcome::Kind;

// The rows' GBK texts are joined as UTF-8 "sec|city|type;" so they can be compared with UTF-8
// literals. No rows give an empty string.
std::string describe(const std::vector<core::PrefixTexts>& rows)
{
    std::string text;
    for (const core::PrefixTexts& row : rows) {
        text += platform::gbk::toUtf8(row.sec + "|" + row.city + "|" + row.type) + ";";
    }
    return text;
}

// A table of one record, 1380000..1380099, in a temporary folder of the test's own that is
// also TMPDIR (where the page files go).
class WebOutcome : public ::testing::Test {
protected:
    // TMPDIR is pointed at the test's folder before any lookup runs, and the settings are saved
    // because the test changes searchUrl. The table is filled through a separate SQLite connection
    // before the TableConnection is given the file.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_oldSettings = core::webLookupSettings();
        m_database = QFile::encodeName(m_tmp.path() + QStringLiteral("/myid.mdb")).toStdString();
        execute("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                "insert into TMobile values(1380000, 1380099, 'GD', 'SZ', 'CM');");
        table.setDatabaseFile(m_database);
    }
    void TearDown() override
    {
        // The table is closed before the environment is restored, so nothing is left reading the
        // temporary folder's database when it goes.
        table.close();
        core::webLookupSettings() = m_oldSettings;
        qputenv("TMPDIR", m_oldTmp);
    }

    void execute(const std::string& sql)
    {
        // Each call opens and closes its own connection. A failed ASSERT returns only from this
        // helper, not from the test.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_database.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // The records holding prefix, as the local lookup walks them.
    std::string stored(const std::string& key)
    {
        std::vector<core::PrefixTexts> rows;
        // The walk covers the key's prefix, so any key of a stored prefix shows that prefix's
        // records.
        for (core::PrefixRecords records(table, key); !records.atEnd(); records.next()) {
            rows.push_back(records.current());
        }
        return describe(rows);
    }

    // System entries are listed too, so no kind of file left behind escapes the check.
    QStringList pageFiles() const { return QDir(platform::userTempFolder()).entryList(QDir::Files | QDir::System); }

    const std::string& database() const { return m_database; }

    core::TableConnection table;

private:
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
    core::WebLookupSettings m_oldSettings;
    std::string m_database;
};

} // namespace

TEST_F(WebOutcome, EachPageEndsInOneOutcomeAndLeavesNoPageFile)
{
    LoopbackServer server;
    // Each query is a key's seven-byte prefix plus "0000", so the handler answers by prefix.
    // 1380050 lies inside the table's 1380000..1380099, which makes it AlreadyKnown. Any term not
    // listed gets 503.
    server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        const std::string term = req.get_param_value("query");
        if (term == "13900010000" || term == "13800500000" || term == "13900020000" || term == "13900030000") {
            res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
        } else if (term == "13900040000") {
            res.set_content("<html>no location here</html>", "text/html");
        } else if (term == "13900050000") {
            res.set_content(searchPage("JS\x1b[31m-CT"), "text/html");
        } else if (term == "13900070000") {
            res.set_content(searchPage(" - "), "text/html");
        } else {
            res.status = 503;
        }
    });
    server.start();
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";
    // The writer is opened by one case's before-step and rolled back and closed by the next, so
    // the cases must run in the order listed.
    sqlite3* writer = nullptr;

    const struct {
        const char* what;
        const char* key;
        std::function<void()> before; // what the table or the folder meets the lookup with
        Kind kind;
        std::string rows;   // the texts that answer the key
        std::string stored; // the prefix's records afterwards
        bool reason;
    } cases[] = {
        {"an answer for a prefix the table lacks", "13900010000", [] {}, Kind::Stored, "江苏| |中国电信;",
         "江苏| |中国电信;", false},
        {"an answer for a prefix the table holds by now", "13800500000", [] {}, Kind::AlreadyKnown, "GD|SZ|CM;",
         "GD|SZ|CM;", false},
        {"an answer the table cannot take while another program writes", "13900020000",
         [&] {
             ASSERT_EQ(sqlite3_open(database().c_str(), &writer), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(writer, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         Kind::Refused, "江苏| |中国电信;", "", true},
        {"an answer the table takes once the writer is done", "13900020000",
         [&] {
             sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
             sqlite3_close(writer);
         },
         Kind::Stored, "江苏| |中国电信;", "江苏| |中国电信;", false},
        {"a page without an answer", "13900040000", [] {}, Kind::NoAnswer, "", "", false},
        {"an answer with an escape sequence", "13900050000", [] {}, Kind::NoAnswer, "", "", false},
        {"an answer that says nothing", "13900070000", [] {}, Kind::NoAnswer, "", "", false},
        {"an error status", "13900060000", [] {}, Kind::Failed, "", "", true},
        {"no private folder for the page file", "13900030000",
         [&] {
             const QString folder = platform::userTempFolder();
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
         },
         Kind::NoPageFile, "", "", true},
    };
    // The cases share the table and the folder, so records stored by an earlier case are still
    // there for the later ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        core::PageFetch page = core::downloadSearchPage(c.key);
        // The answer is shown as a row whose city is a single blank, both when it is stored and
        // when it is refused.
        const core::WebOutcome outcome = core::cutAndStore(page, table, c.key, 50);
        EXPECT_EQ(outcome.kind, c.kind) << platform::gbk::toUtf8(outcome.reason);
        EXPECT_EQ(describe(outcome.rows), c.rows);
        EXPECT_EQ(!outcome.reason.empty(), c.reason) << platform::gbk::toUtf8(outcome.reason);
        EXPECT_EQ(stored(c.key), c.stored);
        // Every outcome, failures included, leaves the fetch with no page path.
        EXPECT_TRUE(page.pagePath.empty());
        // The NoPageFile case is the last one, and the folder check is skipped for it after its
        // chmod.
        if (c.kind != Kind::NoPageFile) {
            EXPECT_TRUE(pageFiles().isEmpty()) << pageFiles().join(u' ').toStdString();
        }
    }
}

TEST_F(WebOutcome, AnAnswerOfferedTwiceIsStoredOnce)
{
    // Both keys share the prefix 1410000, so the second answer is met by the first one's record
    // and is not stored.
    const core::WebOutcome first = core::storeAnswer(table, "14100001234", fromUtf8("江苏-中国电信"));
    EXPECT_EQ(first.kind, Kind::Stored);
    const core::WebOutcome second = core::storeAnswer(table, "14100005678", fromUtf8("浙江-中国移动"));
    EXPECT_EQ(second.kind, Kind::AlreadyKnown);
    EXPECT_EQ(describe(second.rows), "江苏| |中国电信;");
    EXPECT_EQ(stored("14100009999"), "江苏| |中国电信;");
    // The table now has 2 ranges: the setup's range and the new one. Its prefixes are 1380099 -
    // 1380000 + 1 = 100, plus the one new prefix, giving 101.
    const core::TableSize size = core::readTableSize(database());
    EXPECT_EQ(size.ranges, "2");
    EXPECT_EQ(size.prefixes, "101");

    // A table opened for reading only refuses the insert: the answer is shown all the same.
    core::TableConnection readOnly;
    // Read-only is set before the connection's first use, so the insert is refused rather than
    // written.
    readOnly.setDatabaseFile(database());
    readOnly.setReadOnly(true);
    const core::WebOutcome refused = core::storeAnswer(readOnly, "14200001234", "a-b");
    EXPECT_EQ(refused.kind, Kind::Refused);
    EXPECT_EQ(describe(refused.rows), "a| |b;");
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_EQ(stored("14200001234"), "");
}
