// The index cache against real SQLite files: a file made by one load is what the next one
// reads, a change to the table makes it stale, damage makes it rebuilt, and a file in a place
// someone else could have written is never read.
#include "IndexFixtures.h"

#include "core/table/IndexCache.h"
#include "core/table/PrefixStatements.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace tarvel;
using namespace tarvel::core;
using namespace tarvel::core::test;

namespace {

uid_t nobody()
{
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

class IndexCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
        m_db = path("myid.mdb");
        tools::prefixes::test::makeDatabase(m_db, kRows);
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", m_oldCache); }

    std::string path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)).toStdString(); }
    std::string cacheFolder() const { return path("cache") + "/tarvel"; }
    std::string cacheFile() const
    {
        const DatabaseState state = stateOnDisk(m_db);
        return cacheFolder() + "/" + indexFileName(state.device, state.inode);
    }

    // A run's load: the database opened as tarvel-lookup opens it, the index taken through
    // the cache.
    PrefixIndex load() const
    {
        platform::sqlite::Database database(m_db, platform::sqlite::Database::Access::ReadWrite, 1000);
        return loadIndex(database, m_db);
    }

    // The cache file is whole and made from the database as it is now.
    void expectCacheCurrent() const
    {
        const std::string bytes = readBytes(cacheFile());
        const std::optional<IndexFileContents> contents = readIndexBytes(asBytes(bytes));
        ASSERT_TRUE(contents) << "the cache file is not sound";
        EXPECT_EQ(contents->state, stateOnDisk(m_db));
        EXPECT_EQ(describeProbes(PrefixIndex::adopt(contents->arrays, nullptr)), describeProbes(tableIndex(m_db)));
    }

    // Bytes that would answer from kOtherRows, made for this database as it is now.
    std::string plantedBytes() const
    {
        const std::string other = path("other.mdb");
        tools::prefixes::test::makeDatabase(other, kOtherRows);
        return serializeIndex(tableIndex(other), stateOnDisk(m_db));
    }

    std::vector<std::string> folderEntries(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const QString& name :
             QDir(QString::fromStdString(folder))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            names.push_back(name.toStdString());
        }
        return names;
    }

    QTemporaryDir m_dir;
    std::string m_db;

private:
    QByteArray m_oldCache;
};

} // namespace

TEST_F(IndexCache, TheFirstLoadMakesTheFileAndTheNextOneReadsIt)
{
    const std::vector<std::string> expected = describeProbes(tableIndex(m_db));
    EXPECT_EQ(describeProbes(load()), expected);

    struct stat folder {};
    ASSERT_EQ(lstat(cacheFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    struct stat file {};
    ASSERT_EQ(lstat(cacheFile().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    // The file alone: no temporary file is left beside it.
    EXPECT_EQ(folderEntries(cacheFolder()).size(), 1u);
    expectCacheCurrent();

    // Read, not rebuilt: a file standing for the same state but answering otherwise is what
    // the next load answers from.
    writeBytes(cacheFile(), plantedBytes());
    EXPECT_EQ(describe(load(), 1380050), "上海市|上海市|中国电信");
}

TEST_F(IndexCache, AChangedTableIsReadAgainNeverAnsweredFromTheOldFile)
{
    load();
    const std::string before = readBytes(cacheFile());

    // A web answer stored by another connection, the way the window and tarvel-lookup --web
    // store one.
    {
        platform::Connection connection;
        connection.setDatabaseFile(m_db);
        const StoredAnswer stored = storeWebAnswer(connection, "14000001234", platform::gbk::fromUtf8("江苏-中国电信"));
        ASSERT_EQ(stored.outcome, StoredAnswer::Outcome::Stored);
    }
    EXPECT_EQ(describe(load(), 1400000), "江苏| |中国电信");
    EXPECT_NE(readBytes(cacheFile()), before);
    expectCacheCurrent();

    // A change that keeps the file's size: the same number of bytes in the same pages.
    tools::prefixes::test::execSql(m_db, "update TMobile set City = '佛山市' where City = '广州市'");
    EXPECT_EQ(describe(load(), 1380050), "广东省|深圳市|中国移动;广东省|佛山市|中国移动");
    expectCacheCurrent();
}

TEST_F(IndexCache, ADamagedFileIsRebuiltNotTrusted)
{
    const std::vector<std::string> expected = describeProbes(tableIndex(m_db));
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"an empty file", [](std::string& b) { b.clear(); }},
        {"a truncated header", [](std::string& b) { b.resize(40); }},
        {"truncated arrays", [](std::string& b) { b.resize(b.size() / 2); }},
        {"a flipped byte in the slots", [](std::string& b) { b[kIndexHeaderSize + 4 * 380050] ^= 0x02; }},
        {"a flipped byte in the inode", [](std::string& b) { b[24] ^= 0x01; }},
        {"a flipped byte in the change counter", [](std::string& b) { b[48] ^= 0x01; }},
        {"a flipped byte in the modification time", [](std::string& b) { b[40] ^= 0x01; }},
        {"a wrong magic", [](std::string& b) { b[1] = 'x'; }},
        {"a list offset pointing outside", [](std::string& b) { b[64] ^= 0x40; }},
        {"a text length pointing outside", [](std::string& b) { b[87] = 0x10; }},
    };
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = readBytes(cacheFile());
        c.damage(bytes);
        writeBytes(cacheFile(), bytes);
        EXPECT_EQ(describeProbes(load()), expected);
        expectCacheCurrent();
    }
}

TEST_F(IndexCache, AFileSomeoneElseCouldHaveWrittenIsNeverRead)
{
    const std::vector<std::string> expected = describeProbes(tableIndex(m_db));
    const std::string planted = plantedBytes();
    const std::string elsewhere = path("elsewhere");
    const bool root = geteuid() == 0;

    const struct {
        const char* name;
        bool needsRoot;
        // Puts the planted file in place; returns the file that must stay as planted, or
        // nothing when the load may put a file of its own in the planted one's place.
        std::function<std::optional<std::string>()> plant;
    } cases[] = {
        {"a folder owned by someone else", true,
         [&]() -> std::optional<std::string> {
             writeBytes(cacheFile(), planted);
             EXPECT_EQ(chown(cacheFolder().c_str(), nobody(), static_cast<gid_t>(-1)), 0);
             return cacheFile();
         }},
        {"a folder the group may write", false,
         [&]() -> std::optional<std::string> {
             writeBytes(cacheFile(), planted);
             chmod(cacheFolder().c_str(), 0770);
             return cacheFile();
         }},
        {"a folder others may write", false,
         [&]() -> std::optional<std::string> {
             writeBytes(cacheFile(), planted);
             chmod(cacheFolder().c_str(), 0703);
             return cacheFile();
         }},
        {"a folder that is a link", false,
         [&]() -> std::optional<std::string> {
             const std::string real = elsewhere + "/tarvel";
             mkdir(elsewhere.c_str(), 0700);
             mkdir(real.c_str(), 0700);
             const std::string file =
                 real + "/" + QFileInfo(QString::fromStdString(cacheFile())).fileName().toStdString();
             writeBytes(file, planted);
             EXPECT_EQ(rmdir(cacheFolder().c_str()), 0);
             EXPECT_EQ(symlink(real.c_str(), cacheFolder().c_str()), 0);
             return file;
         }},
        {"a file owned by someone else", true,
         [&]() -> std::optional<std::string> {
             writeBytes(cacheFile(), planted);
             EXPECT_EQ(chown(cacheFile().c_str(), nobody(), static_cast<gid_t>(-1)), 0);
             return std::nullopt;
         }},
        {"a file others may write", false,
         [&]() -> std::optional<std::string> {
             writeBytes(cacheFile(), planted);
             chmod(cacheFile().c_str(), 0606);
             return std::nullopt;
         }},
        {"a file that is a link", false,
         [&]() -> std::optional<std::string> {
             mkdir(elsewhere.c_str(), 0700);
             const std::string file = elsewhere + "/planted.index";
             writeBytes(file, planted);
             EXPECT_EQ(symlink(file.c_str(), cacheFile().c_str()), 0);
             return file;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            // chown(2) to another user takes root; the modes and links below do not.
            continue;
        }
        QDir(QString::fromStdString(path("cache"))).removeRecursively();
        QDir(QString::fromStdString(elsewhere)).removeRecursively();
        ASSERT_EQ(mkdir(path("cache").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(cacheFolder().c_str(), 0700), 0);
        const std::optional<std::string> plantedFile = c.plant();
        EXPECT_EQ(describeProbes(load()), expected);
        if (plantedFile) {
            // Not read, and not written either: the planted bytes are as they were.
            EXPECT_EQ(readBytes(*plantedFile), planted);
        } else {
            // Replaced by a file of the load's own.
            expectCacheCurrent();
        }
    }

    // The same planted file in a folder of the user's own, on a file of the user's own, is
    // read: the refusals above are what kept it out.
    QDir(QString::fromStdString(path("cache"))).removeRecursively();
    load();
    writeBytes(cacheFile(), planted);
    EXPECT_EQ(describe(load(), 1300000), "上海市|上海市|中国电信");
}

TEST_F(IndexCache, ACacheThatCannotBeWrittenLeavesTheLoadAsItWas)
{
    const std::vector<std::string> expected = describeProbes(tableIndex(m_db));
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        // The cache folder cannot be made: a plain file stands where its parent would be.
        {"a file in place of the cache's parent",
         [&] {
             writeBytes(path("plain"), "x");
             qputenv("XDG_CACHE_HOME", QFile::encodeName(QString::fromStdString(path("plain") + "/cache")));
         }},
        // The folder is there, but the file cannot be put under its name: a folder holds it.
        {"a folder in place of the file", [&] { ASSERT_EQ(mkdir(cacheFile().c_str(), 0700), 0); }},
        // Without root, a folder without write permission; root writes into it regardless.
        {"a read-only folder", [&] { chmod(cacheFolder().c_str(), 0500); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(path("cache"))).removeRecursively();
        ASSERT_EQ(mkdir(path("cache").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(cacheFolder().c_str(), 0700), 0);
        c.prepare();
        EXPECT_EQ(describeProbes(load()), expected);
        EXPECT_EQ(describeProbes(load()), expected);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QString::fromStdString(path("cache"))));
        chmod(cacheFolder().c_str(), 0700);
        // Nothing half-written is left behind.
        for (const std::string& name : folderEntries(cacheFolder())) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST_F(IndexCache, AWalDatabaseLeavesTheCacheAlone)
{
    const std::vector<std::string> expected = describeProbes(tableIndex(m_db));
    tools::prefixes::test::execSql(m_db, "pragma journal_mode = wal");
    EXPECT_EQ(describeProbes(load()), expected);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("cache"))));
}
