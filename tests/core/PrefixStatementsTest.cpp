// The statements on TMobile against real SQLite files: with and without the range index,
// numeric comparison, overlapping ranges, bound texts, and prefixes that are not numbers.
#include "core/table/PrefixStatements.h"
#include "core/web/WebLookup.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Query.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// Builds a fresh SQLite file in a private temporary folder with three TMobile ranges, two of which
// overlap at 1380050, and points a platform::Connection at it. With the index, the ranges are also
// copied into an rtree_i32 table, so every case below must give the same rows whichever way the
// lookup runs.
struct Fixture {
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the connection is gone before the temporary
    // folder is removed.
    platform::Connection connection;

    explicit Fixture(bool withIndex)
    {
        // sqlite3_open takes the path in local file-name bytes from QFile::encodeName, while the
        // connection string at the end gets the folder through gbk::fromUnicode; both must name
        // the same file.
        const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/myid.mdb"));
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        // HB and HE are inclusive integer bounds of seven-digit prefixes: 1380050 falls inside
        // both 1380000..1380099 and 1380050..1380050.
        std::string sql = "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                          "insert into TMobile values(1300000, 1300999, '北京市', '北京市', '中国联通');"
                          "insert into TMobile values(1380000, 1380099, '广东省', '深圳市', '中国移动');"
                          "insert into TMobile values(1380050, 1380050, '广东省', '广州市', '中国移动');";
        if (withIndex) {
            // The trigger copies each later insert into TMobile into the index, so ranges added
            // through insertPrefixRange are found through the index too.
            sql += "create virtual table TMobile_index using rtree_i32(id, lo, hi);"
                   "insert into TMobile_index select rowid, HB, HE from TMobile;"
                   "create trigger TMobile_index_insert after insert on TMobile begin "
                   "insert into TMobile_index values(new.rowid, new.HB, new.HE); end;";
        }
        // Only the script's result is checked; a failure here fails the test, but the fixture
        // still goes on to set the connection string.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        connection.setConnectionString("Data Source=" + platform::gbk::fromUnicode(dir.path()) + "/myid.mdb");
    }

    // Walks the prefix query to its end, collecting each row's city, and checks that recordCount
    // matches the rows walked. Sorting lets overlapping ranges be compared whatever order the
    // query returns them in.
    std::vector<std::string> cities(const std::string& prefix)
    {
        platform::Query q(connection);
        core::openPrefixQuery(q, connection, prefix);
        std::vector<std::string> out;
        while (!q.eof()) {
            out.push_back(q.fieldByName("city"));
            q.next();
        }
        EXPECT_EQ(q.recordCount(), static_cast<int>(out.size()));
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

class PrefixDatabase : public ::testing::TestWithParam<bool> {};

TEST_P(PrefixDatabase, FindsEveryRangeThatHoldsThePrefix)
{
    Fixture f(GetParam());
    // Bounds are inclusive and compared as numbers: 1300000 and 1300999 are the ends of the first
    // range, 1301000 is one past its HE, 1380051 lies only in the wider Guangdong range, and
    // 0999999 is 999999, below every HB.
    const struct {
        const char* prefix;
        std::vector<std::string> cities;
    } cases[] = {
        {"1300000", {fromUtf8("北京市")}},
        {"1300999", {fromUtf8("北京市")}},
        {"1301000", {}},
        {"1380050", {fromUtf8("广州市"), fromUtf8("深圳市")}}, // overlapping ranges both count
        {"1380051", {fromUtf8("深圳市")}},
        {"0999999", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // The expected cities are sorted the same way as those returned by cities().
        std::vector<std::string> expected = c.cities;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.cities(c.prefix), expected);
    }
}

TEST_P(PrefixDatabase, APrefixThatIsNotANumberFails)
{
    Fixture f(GetParam());
    // A letter, six bytes, a trailing blank and a quoted SQL fragment must each throw
    // platform::Error before any row is returned.
    for (const char* prefix : {"13a0000", "138001", "1380013 ", "' or 1=1"}) {
        SCOPED_TRACE(prefix);
        platform::Query q(f.connection);
        EXPECT_THROW(core::openPrefixQuery(q, f.connection, prefix), platform::Error);
    }
}

TEST_P(PrefixDatabase, InsertedRangesAnswerLaterLookupsWithTheirTextsAsGiven)
{
    Fixture f(GetParam());
    // A quote in a text is stored like any other character.
    core::insertPrefixRange(f.connection, "1990000", fromUtf8("江苏'省"), " ", fromUtf8("中国电信-虚拟"));
    // A range inserted for one prefix has HB and HE both equal to it, as the two checks on 1990000
    // show.
    platform::Query q(f.connection);
    core::openPrefixQuery(q, f.connection, "1990000");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("Sec"), fromUtf8("江苏'省"));
    EXPECT_EQ(q.fieldByName("City"), " ");
    // Field names match whatever their case ("TYPE" finds Type), while a name with no column
    // throws.
    EXPECT_EQ(q.fieldByName("TYPE"), fromUtf8("中国电信-虚拟"));
    EXPECT_EQ(q.fieldByName("HB"), "1990000");
    EXPECT_EQ(q.fieldByName("HE"), "1990000");
    EXPECT_THROW(q.fieldByName("Nope"), platform::Error);
    q.next();
    EXPECT_TRUE(q.eof());
    // The inserted prefix is held to the same seven-digit rule as a lookup.
    EXPECT_THROW(core::insertPrefixRange(f.connection, "19x0000", "a", "b", "c"), platform::Error);
}

// Each TEST_P above runs twice, once without and once with the range index.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutRangeIndex, PrefixDatabase, ::testing::Bool());

// Two failures: a file with no TMobile table makes the query throw when it opens, and a query
// opened before its connection is closed and reopened throws on its next step.
TEST(PrefixDatabaseFailures, ATableMissingOrAConnectionReopenedMidWalkFails)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/myid.mdb"));
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db, "create table Other(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    platform::Connection c;
    c.setConnectionString("Data Source=" + path.toStdString());
    platform::Query q(c);
    EXPECT_THROW(core::openPrefixQuery(q, c, "1380013"), platform::Error);

    Fixture f(false);
    platform::Query walk(f.connection);
    core::openPrefixQuery(walk, f.connection, "1380050");
    ASSERT_FALSE(walk.eof());
    // Closing and reopening while walk still has a row pending leaves walk bound to the old
    // connection.
    f.connection.close();
    f.connection.open();
    EXPECT_THROW(walk.next(), platform::Error);
}

namespace {

// A second program on the same file: its own SQLite connection holding the write lock.
class OtherWriter {
public:
    // "begin immediate" takes SQLite's write lock at once and holds it until commit or rollback,
    // so the fixture's connection cannot write meanwhile. Closing the handle in the destructor
    // ends any transaction still open.
    explicit OtherWriter(const QString& file)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &m_db), SQLITE_OK);
        execute("begin immediate");
    }
    ~OtherWriter() { sqlite3_close(m_db); }
    void execute(const char* sql) { EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

private:
    sqlite3* m_db = nullptr;
};

// Counts the records for a prefix by walking the query to its end before reading recordCount.
int recordsOf(platform::Connection& connection, const std::string& prefix)
{
    platform::Query q(connection);
    core::openPrefixQuery(q, connection, prefix);
    while (!q.eof()) {
        q.next();
    }
    return q.recordCount();
}

// storeWebAnswer reads the shared webLookupSettings, so each test saves them in SetUp and restores
// them in TearDown. The database has the range index.
class StoreWebAnswer : public ::testing::Test {
protected:
    void SetUp() override { m_oldSettings = core::webLookupSettings(); }
    void TearDown() override { core::webLookupSettings() = m_oldSettings; }

    Fixture f{true};
    // Initialized after f, in declaration order, so f.dir already exists; OtherWriter opens this
    // same file.
    QString file = f.dir.path() + QStringLiteral("/myid.mdb");

private:
    core::WebLookupSettings m_oldSettings;
};

} // namespace

TEST_F(StoreWebAnswer, WaitsForAnotherWriterAndThenFindsItsRecord)
{
    // The other program stores the prefix and commits while this one waits for the table: the
    // look-up that follows sees its record, and nothing is stored twice.
    OtherWriter other(file);
    // The row sits in the other connection's open transaction and stays invisible to the fixture
    // until the commit.
    other.execute("insert into TMobile values(1990000, 1990000, 'other', ' ', 'writer')");
    // The commit comes 300 ms later from another thread while storeWebAnswer is blocked on the
    // lock; the test expects the wait to last longer than that.
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.execute("commit");
    });
    // Key 19900001234 has prefix 1990000, the very range the other program is storing.
    const core::StoredAnswer stored = core::storeWebAnswer(f.connection, "19900001234", fromUtf8("江苏-中国电信"));
    commitLater.join();
    // The store finds the other program's record rather than adding its own: one known record,
    // with the other's Sec, and one row in all.
    EXPECT_EQ(stored.outcome, core::StoredAnswer::Outcome::AlreadyKnown) << stored.reason;
    ASSERT_EQ(stored.known.size(), 1u);
    EXPECT_EQ(stored.known[0].sec, "other");
    EXPECT_EQ(recordsOf(f.connection, "1990000"), 1);
}

TEST_F(StoreWebAnswer, ATableLockedPastTheTimeOutRefusesTheAnswerAndStoresNothing)
{
    // Cuts the store's wait to 100 ms while OtherWriter holds the lock throughout.
    core::webLookupSettings().storeBusyTimeoutMs = 100;
    // Kept so the check after the block can show the connection's own busy timeout is restored
    // after a refusal.
    const int usualTimeout = f.connection.database().busyTimeout();
    {
        OtherWriter other(file);
        const core::StoredAnswer stored = core::storeWebAnswer(f.connection, "19900001234", fromUtf8("江苏-中国电信"));
        EXPECT_EQ(stored.outcome, core::StoredAnswer::Outcome::Refused);
        // A refused answer is still split at '-' into province and carrier.
        EXPECT_EQ(stored.answer.sec, fromUtf8("江苏"));
        EXPECT_EQ(stored.answer.type, fromUtf8("中国电信"));
        EXPECT_NE(stored.reason.find("locked"), std::string::npos) << stored.reason;
        // Rolling back releases the lock and drops nothing, since the other writer inserted
        // nothing.
        other.execute("rollback");
    }
    EXPECT_EQ(f.connection.database().busyTimeout(), usualTimeout);
    EXPECT_EQ(recordsOf(f.connection, "1990000"), 0);
    // Once the table is free the same answer is stored, once.
    EXPECT_EQ(core::storeWebAnswer(f.connection, "19900001234", "a-b").outcome, core::StoredAnswer::Outcome::Stored);
    EXPECT_EQ(core::storeWebAnswer(f.connection, "19900005678", "a-b").outcome,
              core::StoredAnswer::Outcome::AlreadyKnown);
    EXPECT_EQ(recordsOf(f.connection, "1990000"), 1);
}
