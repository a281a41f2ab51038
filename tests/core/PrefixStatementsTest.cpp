// The statements on TMobile against real SQLite files: with and without the range index,
// numeric comparison, overlapping ranges, bound texts, and prefixes that are not numbers.
#include "core/PrefixStatements.h"
#include "platform/sqlite/Connection.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/sqlite/Query.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

struct Fixture {
    QTemporaryDir dir;
    platform::Connection connection;

    explicit Fixture(bool withIndex)
    {
        const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/myid.mdb"));
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        std::string sql = "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                          "insert into TMobile values(1300000, 1300999, '北京市', '北京市', '中国联通');"
                          "insert into TMobile values(1380000, 1380099, '广东省', '深圳市', '中国移动');"
                          "insert into TMobile values(1380050, 1380050, '广东省', '广州市', '中国移动');";
        if (withIndex) {
            sql += "create virtual table TMobile_index using rtree_i32(id, lo, hi);"
                   "insert into TMobile_index select rowid, HB, HE from TMobile;"
                   "create trigger TMobile_index_insert after insert on TMobile begin "
                   "insert into TMobile_index values(new.rowid, new.HB, new.HE); end;";
        }
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        connection.setConnectionString("Data Source=" + platform::gbk::fromUnicode(dir.path()) + "/myid.mdb");
    }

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
        std::vector<std::string> expected = c.cities;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.cities(c.prefix), expected);
    }
}

TEST_P(PrefixDatabase, APrefixThatIsNotANumberFails)
{
    Fixture f(GetParam());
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
    platform::Query q(f.connection);
    core::openPrefixQuery(q, f.connection, "1990000");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("Sec"), fromUtf8("江苏'省"));
    EXPECT_EQ(q.fieldByName("City"), " ");
    EXPECT_EQ(q.fieldByName("TYPE"), fromUtf8("中国电信-虚拟"));
    EXPECT_EQ(q.fieldByName("HB"), "1990000");
    EXPECT_EQ(q.fieldByName("HE"), "1990000");
    EXPECT_THROW(q.fieldByName("Nope"), platform::Error);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(core::insertPrefixRange(f.connection, "19x0000", "a", "b", "c"), platform::Error);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutRangeIndex, PrefixDatabase, ::testing::Bool());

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
    f.connection.close();
    f.connection.open();
    EXPECT_THROW(walk.next(), platform::Error);
}
