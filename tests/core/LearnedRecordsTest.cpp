// Forgetting what the web taught the prefix table, on real SQLite files with the R*Tree beside
// the table: only records with the web's blank city go, the seed's and an import's stay, the
// index follows, and a failure or a locked table removes nothing.
#include "core/table/LearnedRecords.h"
#include "core/table/TableConnection.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "support/PrefixFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarvel;
using namespace tarvel::tools::prefixes::test;
using platform::sqlite::Database;

namespace {

// A seed range, an imported record inside it, learned answers (two of them in the seed's
// range), learned records that say nothing, and unlearned records with empty texts.
const std::vector<std::string> kTable = {
    "1360000-1360000 |北京市|",
    "1360001-1360001 ||",
    "1370000-1370000 | |",
    "1370001-1370001  | |  ",
    "1370002-1370002 <null>| |<null>",
    "1370003-1370003 | |中国电信",
    "1390000-1390099 江苏省|南京市|中国移动",
    "1390001-1390001 江苏| |中国电信",
    "1390002-1390002 浙江| |中国移动",
    "1390050-1390050 江苏省|苏州市|中国联通",
};

// Each test starts from the table built by SetUp; tests that change it and loop over cases call
// makeTable again so every case sees kTable's rows.
class LearnedRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeTable();
    }

    void makeTable()
    {
        // The old file goes first so makeDatabase builds from nothing; otherwise a case in the
        // loop would inherit what the previous case forgot.
        QFile::remove(m_dir.path() + QStringLiteral("/myid.mdb"));
        makeDatabase(path(), {{1390000, 1390099, "江苏省", "南京市", "中国移动"},
                              {1390001, 1390001, "江苏", " ", "中国电信"},
                              {1390050, 1390050, "江苏省", "苏州市", "中国联通"},
                              {1390002, 1390002, "浙江", " ", "中国移动"},
                              {1370000, 1370000, "", " ", ""},
                              {1370001, 1370001, " ", " ", "  "},
                              {1370003, 1370003, "", " ", "中国电信"},
                              {1360000, 1360000, "", "北京市", ""},
                              {1360001, 1360001, "", "", ""}});
        // The record with NULL texts is written by plain SQL, and dumpTable shows those fields as
        // <null>.
        execSql(path(), "insert into TMobile values(1370002, 1370002, NULL, ' ', NULL)");
        // Every expected dump in the tests is kTable less some lines, so the starting table is
        // pinned here.
        ASSERT_EQ(dumpTable(path()), kTable);
    }

    std::string path() const { return local(m_dir.path() + QStringLiteral("/myid.mdb")); }

    // kTable less the lines named.
    static std::vector<std::string> tableWithout(const std::vector<std::string>& gone)
    {
        // The lines keep kTable's order, and a name in gone that kTable lacks, or one named twice,
        // changes nothing.
        std::vector<std::string> lines;
        for (const std::string& line : kTable) {
            if (std::find(gone.begin(), gone.end(), line) == gone.end()) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // Another program's write transaction, held until release().
    struct Writer {
        explicit Writer(const std::string& path)
        {
            EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            // A "begin immediate" takes the write lock at once, so another connection's write
            // waits out its busy timeout and then fails, until release() rolls back.
            EXPECT_EQ(sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ~Writer() { release(); }
        void release()
        {
            // release() may be called before the destructor; the null check makes the second call
            // do nothing.
            if (db != nullptr) {
                sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
                sqlite3_close(db);
                db = nullptr;
            }
        }
        sqlite3* db = nullptr;
    };

private:
    QTemporaryDir m_dir;
};

// Per-prefix counts in the order asked, then the empty count and the total, as in "1390001:1
// empty:0 all:1".
std::string describe(const core::ForgottenRecords& forgotten)
{
    std::string text;
    for (const core::ForgottenRecords::OfPrefix& p : forgotten.prefixes) {
        text += p.prefix + ":" + std::to_string(p.removed) + " ";
    }
    return text + "empty:" + std::to_string(forgotten.empty) + " all:" + std::to_string(forgotten.removed);
}

} // namespace

TEST_F(LearnedRecords, OnlyWhatTheWebTaughtIsForgotten)
{
    // In the fourth case 1370000 is both named and blank: it counts under its prefix, so empty is
    // 2 of the three blank records and all is 4, not 5.
    const struct {
        const char* what;
        std::vector<std::string> prefixes;
        bool empty;
        std::string counts;
        std::vector<std::string> gone;
    } cases[] = {
        {"a learned prefix inside a seed range",
         {"1390001"},
         false,
         "1390001:1 empty:0 all:1",
         {"1390001-1390001 江苏| |中国电信"}},
        {"an imported prefix, a seed prefix, a learned one twice, one nobody holds",
         {"1390050", "1390010", "1390002", "1390002", "1800000"},
         false,
         "1390050:0 1390010:0 1390002:1 1800000:0 empty:0 all:1",
         {"1390002-1390002 浙江| |中国移动"}},
        {"every learned record that says nothing, NULLs and blanks included",
         {},
         true,
         "empty:3 all:3",
         {"1370000-1370000 | |", "1370001-1370001  | |  ", "1370002-1370002 <null>| |<null>"}},
        {"a prefix and the empty ones together, each record counted once",
         {"1370000", "1390001"},
         true,
         "1370000:1 1390001:1 empty:2 all:4",
         {"1370000-1370000 | |", "1370001-1370001  | |  ", "1370002-1370002 <null>| |<null>",
          "1390001-1390001 江苏| |中国电信"}},
        {"a learned record with a type is no empty one",
         {"1370003"},
         false,
         "1370003:1 empty:0 all:1",
         {"1370003-1370003 | |中国电信"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeTable();
        // A fresh connection for each case, opened after makeTable has rebuilt the file.
        Database database(path(), Database::Access::ReadWrite, 1000);
        EXPECT_EQ(describe(core::forgetLearned(database, c.prefixes, c.empty)), c.counts);
        EXPECT_EQ(dumpTable(path()), tableWithout(c.gone));
        // Zero mismatches means the R*Tree beside the table still agrees with the rows left.
        EXPECT_EQ(indexMismatches(path()), 0);
    }
}

TEST_F(LearnedRecords, AFailureRemovesNothing)
{
    // This connection waits 100 ms for a lock before giving up.
    Database database(path(), Database::Access::ReadWrite, 100);
    // A prefix that is no prefix, after a sound one: refused before anything is touched.
    EXPECT_THROW(core::forgetLearned(database, {"1390001", "139000x"}, true), platform::Error);
    // A six-digit prefix is refused as well; the dump below shows that neither call removed the
    // sound 1390001 named first.
    EXPECT_THROW(core::forgetLearned(database, {"139000"}, false), platform::Error);
    EXPECT_EQ(dumpTable(path()), kTable);

    // Another program writes past the wait.
    Writer writer(path());
    // The writer holds its lock past the 100 ms wait, so the delete fails as a database error
    // rather than removing anything.
    EXPECT_THROW(core::forgetLearned(database, {"1390001"}, true), platform::sqlite::DatabaseError);
    writer.release();
    EXPECT_EQ(dumpTable(path()), kTable);
    // After the lock is released the same connection succeeds, so the failure left it usable.
    EXPECT_EQ(describe(core::forgetLearned(database, {"1390001"}, false)), "1390001:1 empty:0 all:1");
}

TEST_F(LearnedRecords, TheWindowsConnectionWaitsAsLongAsItIsToldAndThenAsBefore)
{
    core::TableConnection table;
    table.setDatabaseFile(path());
    table.open();
    // The connection's own wait, recorded before forgetLearned is told to wait 50 ms.
    const int usual = table.connection().database().busyTimeout();
    {
        Writer writer(path());
        // The writer still holds the lock, so the 50 ms wait runs out and the call throws.
        EXPECT_THROW(core::forgetLearned(table, {"1390002"}, false, 50), platform::Error);
    }
    // The 50 ms wait is undone after a failure too, leaving the window's connection as it was.
    EXPECT_EQ(table.connection().database().busyTimeout(), usual);
    EXPECT_EQ(dumpTable(path()), kTable);

    // With empty set, 1390002 and the three blank records go together: four in all.
    const core::ForgottenRecords forgotten = core::forgetLearned(table, {"1390002"}, true, 50);
    EXPECT_EQ(describe(forgotten), "1390002:1 empty:3 all:4");
    // The window's own lookup finds the seed's range alone now.
    std::vector<std::string> cities;
    // Key 13900021234 has prefix 1390002; once its learned record is gone only the seed's range
    // 1390000-1390099 holds it.
    for (core::PrefixRecords records(table, "13900021234"); !records.atEnd(); records.next()) {
        cities.push_back(records.current().city);
    }
    EXPECT_EQ(cities, std::vector<std::string>{platform::gbk::fromUtf8("南京市")});
}
