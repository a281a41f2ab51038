// Where the database lives: beside a program that owns its folder, else in the user's data
// folder seeded from the installed table; and the merge that brings a copy up to a new seed.
#include "core/table/DataFolder.h"

#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using namespace tarvel;

namespace {

// One TMobile row: the number range HB to HE with its Sec, City and Type; the defaulted equality
// lets a whole table be checked against a vector with EXPECT_EQ.
struct Record {
    long long hb;
    long long he;
    std::string sec;
    std::string city;
    std::string type;
    bool operator==(const Record&) const = default;
};

// Writes records into a new TMobile table with a single script run by one sqlite3_exec, then
// stamps the file's user_version with version. The script begins with create table, so the file
// must not already hold TMobile, or the assertion stops the helper.
void writeTable(const QString& path, const std::vector<Record>& records, int version)
{
    // sqlite3_open creates a missing file but not missing folders, and the seed and user paths sit
    // several folders deep in the temporary tree.
    QDir().mkpath(QFileInfo(path).path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    std::string sql = "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);";
    for (const Record& r : records) {
        sql += "insert into TMobile values(" + std::to_string(r.hb) + "," + std::to_string(r.he) + ",'" + r.sec +
               "','" + r.city + "','" + r.type + "');";
    }
    // The number that readTable reads back as the table's version; in these tests, 7 for the first
    // seed and 8 for the newer one.
    sql += "pragma user_version = " + std::to_string(version) + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Reads every TMobile row and, only when version is given, the file's user_version.
std::vector<Record> readTable(const QString& path, int* version = nullptr)
{
    std::vector<Record> records;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Ordering by HB, then rowid, makes the result independent of the order the merge inserts
    // rows, so it can be compared with the expected vectors written in HB order.
    sqlite3_prepare_v2(db, "select HB, HE, Sec, City, Type from TMobile order by HB, rowid", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto text = [stmt](int c) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        };
        records.push_back({sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1), text(2), text(3), text(4)});
    }
    sqlite3_finalize(stmt);
    if (version != nullptr) {
        sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        *version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return records;
}

// An installed tree (bin/ without a table, share/tarvel/myid.mdb) and a user's data home.
class InstalledTree : public ::testing::Test {
protected:
    // Makes the temporary tree's bin folder the program's folder for the code under test, and
    // points XDG_DATA_HOME into the tree so the user's copy is made there; TearDown puts both
    // back.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(bin());
        platform::overrideApplicationFolder(bin());
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }
    void TearDown() override
    {
        platform::overrideApplicationFolder({});
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }
    // Ends with a slash because the tests compare dataFolder()'s answer with it directly.
    QString bin() const { return m_root.path() + QStringLiteral("/usr/bin/"); }
    QString seed() const { return m_root.path() + QStringLiteral("/usr/share/tarvel/myid.mdb"); }
    QString dataHome() const { return m_root.path() + QStringLiteral("/home/.local/share"); }
    QString userFolder() const { return dataHome() + QStringLiteral("/tarvel/"); }
    // Hidden and system entries are listed so that leftover dot-named temporary copies show up;
    // name order lets whole lists be compared.
    QStringList userFiles() const
    {
        return QDir(userFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;
};

// Two ranges, 1300000–1300099 and 1300200–1300299, written as the installed table.
const std::vector<Record> kSeed = {{1300000, 1300099, "甲省", "甲市", "中国移动"},
                                   {1300200, 1300299, "乙省", "乙市", "中国联通"}};

} // namespace

// With a table in the program's folder that folder is chosen, and no user folder is ever made.
TEST_F(InstalledTree, AProgramFolderThatHoldsItsTableIsTheDataFolder)
{
    writeTable(bin() + QStringLiteral("myid.mdb"), kSeed, 7);
    writeTable(seed(), kSeed, 7);
    EXPECT_EQ(core::dataFolder(), bin());
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(InstalledTree, TheFirstUseCopiesTheSeedIntoAPrivateUserFolder)
{
    writeTable(seed(), kSeed, 7);
    EXPECT_EQ(core::dataFolder(), userFolder());
    int version = 0;
    EXPECT_EQ(readTable(userFolder() + QStringLiteral("myid.mdb"), &version), kSeed);
    EXPECT_EQ(version, 7);
    // The user's folder may not be readable by group or others, nor writable by others.
    EXPECT_EQ(QFileInfo(userFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // No temporary copy is left behind, and the seed stays as it was.
    EXPECT_EQ(userFiles(), QStringList{QStringLiteral("myid.mdb")});
    EXPECT_EQ(readTable(seed()), kSeed);
}

// The copy holds a row the seed lacks and carries the same version, yet it comes back unchanged.
TEST_F(InstalledTree, AnExistingCopyIsNeverReplaced)
{
    writeTable(seed(), kSeed, 7);
    const std::vector<Record> learned = {{1300000, 1300099, "甲省", "甲市", "中国移动"},
                                         {1300200, 1300299, "乙省", "乙市", "中国联通"},
                                         {1300500, 1300500, "丙省", " ", "网上"}};
    writeTable(userFolder() + QStringLiteral("myid.mdb"), learned, 7);
    EXPECT_EQ(core::dataFolder(), userFolder());
    EXPECT_EQ(readTable(userFolder() + QStringLiteral("myid.mdb")), learned);
    EXPECT_EQ(userFiles(), QStringList{QStringLiteral("myid.mdb")});
}

TEST_F(InstalledTree, WithoutASeedOrACopyTheProgramFolderIsAnsweredForItsErrorToShow)
{
    EXPECT_EQ(core::dataFolder(), bin());
}

// The expected table traced: the copy's 1300000–1300049 keeps its changed city and the seed fills
// only 1300050–1300099. The copy's single 1300250 splits the seed's 1300200–1300299 into
// 1300200–1300249 and 1300251–1300299. The copy's 1300300 stays, and seed 8's new 1300400–1300409
// is added.
TEST_F(InstalledTree, ANewSeedAddsWhatTheCopyLacksAndKeepsEveryRecordOfTheCopy)
{
    // The copy came from seed 7 and has since learned and changed things.
    const std::vector<Record> copy = {{1300000, 1300049, "甲省", "改过的市", "中国移动"},
                                      {1300250, 1300250, "网上省", " ", "网上"},
                                      {1300300, 1300300, "导入省", "导入市", "中国电信"}};
    writeTable(userFolder() + QStringLiteral("myid.mdb"), copy, 7);
    // Seed 8 holds what seed 7 held and one more range.
    std::vector<Record> newSeed = kSeed;
    newSeed.push_back({1300400, 1300409, "丁省", "丁市", "中国广电"});
    writeTable(seed(), newSeed, 8);

    EXPECT_EQ(core::dataFolder(), userFolder());
    int version = 0;
    const std::vector<Record> expected = {
        {1300000, 1300049, "甲省", "改过的市", "中国移动"}, {1300050, 1300099, "甲省", "甲市", "中国移动"},
        {1300200, 1300249, "乙省", "乙市", "中国联通"},     {1300250, 1300250, "网上省", " ", "网上"},
        {1300251, 1300299, "乙省", "乙市", "中国联通"},     {1300300, 1300300, "导入省", "导入市", "中国电信"},
        {1300400, 1300409, "丁省", "丁市", "中国广电"}};
    EXPECT_EQ(readTable(userFolder() + QStringLiteral("myid.mdb"), &version), expected);
    EXPECT_EQ(version, 8);

    // The same seed again changes nothing.
    const core::SeedMerge again =
        core::mergeSeed(QFile::encodeName(seed()).toStdString(),
                        QFile::encodeName(userFolder() + QStringLiteral("myid.mdb")).toStdString());
    // The copy is already at version 8, so merging seed 8 again reports no merge and leaves the
    // rows as they were.
    EXPECT_FALSE(again.merged);
    EXPECT_EQ(readTable(userFolder() + QStringLiteral("myid.mdb")), expected);
}

// Only a dot, "myid.mdb.", then exactly six characters counts as a temporary copy. ".myid.mdb."
// with nothing after, ".myid.mdb.toolong" with seven and "myid.mdb.a1b2c3" without the dot are
// kept. The link stays and so does its target; the locked one stays until its lock is released.
TEST_F(InstalledTree, TemporaryCopiesNoProgramHoldsAreRemovedAndHeldOnesKept)
{
    writeTable(seed(), kSeed, 7);
    QDir().mkpath(userFolder());
    // Left by programs that ended while copying the seed; one being made by a program that
    // still runs (its lock held through a descriptor of its own); names that only look alike;
    // a link to a file elsewhere.
    const auto make = [this](const char* name) {
        QFile file(userFolder() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    };
    for (const char* name : {".myid.mdb.a1b2c3", ".myid.mdb.ZZZZZZ", ".myid.mdb.held01", ".myid.mdb.",
                             ".myid.mdb.toolong", "myid.mdb.a1b2c3"}) {
        make(name);
    }
    const QString elsewhere = bin() + QStringLiteral("elsewhere.txt");
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_TRUE(QFile::link(elsewhere, userFolder() + QStringLiteral(".myid.mdb.link01")));
    // flock locks belong to the open file description, so this lock blocks a lock taken through
    // any other descriptor, even one opened by the same process.
    const int held = open(QFile::encodeName(userFolder() + QStringLiteral(".myid.mdb.held01")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_EQ(core::dataFolder(), userFolder());
    QStringList expected = {QStringLiteral(".myid.mdb."),       QStringLiteral(".myid.mdb.held01"),
                            QStringLiteral(".myid.mdb.link01"), QStringLiteral(".myid.mdb.toolong"),
                            QStringLiteral("myid.mdb"),         QStringLiteral("myid.mdb.a1b2c3")};
    EXPECT_EQ(userFiles(), expected);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(readTable(userFolder() + QStringLiteral("myid.mdb")), kSeed);

    // Once its program has ended, the next start removes it.
    close(held);
    EXPECT_EQ(core::dataFolder(), userFolder());
    expected.removeOne(QStringLiteral(".myid.mdb.held01"));
    EXPECT_EQ(userFiles(), expected);
}

// The XDG base directory rules ignore a relative XDG_DATA_HOME, and an empty one counts as unset;
// both fall back to $HOME/.local/share.
TEST_F(InstalledTree, ARelativeDataHomeIsIgnored)
{
    writeTable(seed(), kSeed, 7);
    // HOME holds "..", so the answers are compared after QDir::cleanPath.
    const QString home = bin() + QStringLiteral("../../home");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString oldFolder = QDir::currentPath();
    // Started from a folder of its own, so that a relative folder would be made there.
    const QString started = bin() + QStringLiteral("../started");
    QDir().mkpath(started);
    ASSERT_TRUE(QDir::setCurrent(started));
    // Each value, including the empty one, must give the same folder, seeded once, and leave
    // nothing in the current folder.
    for (const char* dataHome : {"relative/data", "data", "", "./data"}) {
        SCOPED_TRACE(dataHome);
        qputenv("XDG_DATA_HOME", dataHome);
        EXPECT_EQ(QDir::cleanPath(core::dataFolder()), QDir::cleanPath(home + QStringLiteral("/.local/share/tarvel")));
        EXPECT_EQ(readTable(home + QStringLiteral("/.local/share/tarvel/myid.mdb")), kSeed);
        EXPECT_TRUE(QDir(started).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    // The current folder and HOME are restored here; XDG_DATA_HOME is restored by TearDown.
    QDir::setCurrent(oldFolder);
    qputenv("HOME", oldHome);
}

// A copy of 8192 'x' bytes is no SQLite file. dataFolder must throw SeedMergeError naming
// myid.mdb, whose cause reports Shortage::None, rather than take the copy.
TEST_F(InstalledTree, ACopyThatIsNoDatabaseFailsAsTheDatabase)
{
    writeTable(seed(), kSeed, 7);
    QDir().mkpath(userFolder());
    {
        QFile copy(userFolder() + QStringLiteral("myid.mdb"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray(8192, 'x'));
    }
    try {
        core::dataFolder();
        // Reached only if dataFolder returned normally.
        ADD_FAILURE() << "a copy that is no database was taken";
    } catch (const core::SeedMergeError& error) {
        EXPECT_NE(std::string(error.what()).find("myid.mdb"), std::string::npos) << error.what();
        EXPECT_EQ(error.cause().shortage(), platform::sqlite::DatabaseError::Shortage::None);
    }
}
