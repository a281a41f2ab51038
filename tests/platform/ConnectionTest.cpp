// The database connection: the connection string, and opening real SQLite files.
#include "platform/sqlite/Connection.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace tarvel::platform;

namespace {

// The folder must end in a slash: the file name is appended to it directly.
std::string connectionStringFor(const QString& folder)
{
    // The folder goes in as GBK bytes, so a Chinese folder name reaches Connection in that
    // encoding rather than UTF-8.
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + gbk::fromUnicode(folder) +
           "myid.mdb;Persist Security Info=False";
}

void makeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    // QFile::encodeName gives the path in Qt's local 8-bit file encoding, so SQLite opens the same
    // file that QDir made.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Writing a table leaves a real SQLite database on disk, not just an empty file.
    ASSERT_EQ(sqlite3_exec(db, "create table TMobile(HB integer, HE integer, Sec text, City text, Type text)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST(Connection, ReadsPropertiesOfTheConnectionString)
{
    const std::string s =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/tarvel/myid.mdb;Persist Security Info=False";
    EXPECT_EQ(Connection::property(s, "Data Source"), "/opt/tarvel/myid.mdb");
    // Keys match without regard to case.
    EXPECT_EQ(Connection::property(s, "data source"), "/opt/tarvel/myid.mdb");
    EXPECT_EQ(Connection::property(s, "Provider"), "Microsoft.Jet.OLEDB.4.0");
    // An absent key, like an empty connection string below, yields an empty value rather than an
    // error.
    EXPECT_EQ(Connection::property(s, "User ID"), "");
    EXPECT_EQ(Connection::property("", "Data Source"), "");
}

TEST(Connection, OpensAnExistingDatabaseInAChineseFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/号码/");
    ASSERT_TRUE(QDir().mkpath(folder));
    makeDatabase(folder + QStringLiteral("myid.mdb"));
    Connection c;
    EXPECT_FALSE(c.connected());
    c.setConnectionString(connectionStringFor(folder));
    c.open();
    EXPECT_TRUE(c.connected());
    c.close();
    EXPECT_FALSE(c.connected());
    c.close(); // closing a closed connection does nothing
    // database() opens it again from the connection string already set.
    c.database();
    EXPECT_TRUE(c.connected()); // opened on demand
}

TEST(Connection, AMissingOrBrokenFileFailsAndNothingIsCreated)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    Connection c;
    c.setConnectionString(connectionStringFor(folder));
    EXPECT_THROW(c.open(), Error);
    // open must not create the missing file, as a plain sqlite3_open would by default.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("myid.mdb")));
    EXPECT_FALSE(c.connected());

    QFile junk(folder + QStringLiteral("myid.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no SQLite header, so the file exists but cannot be opened.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(c.open(), Error);
    EXPECT_FALSE(c.connected());

    Connection none;
    EXPECT_THROW(none.open(), Error); // no connection string
}
