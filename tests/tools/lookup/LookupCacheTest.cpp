// tarvel-lookup's index cache, run after run of the built tool: every way the table changes
// (an import, a web answer stored by another program, another --web run, a forget) is
// answered from the table, not from the file made before it; two runs side by side both end
// right; a file planted where someone else could have written it is not read; a cache that
// cannot be written changes nothing.
#include "WebRunFixture.h"

#include "core/table/IndexCache.h"
#include "core/table/IndexFile.h"
#include "core/table/PrefixIndex.h"
#include "core/table/PrefixStatements.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Gbk.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

const QByteArray kHeader = "手机,省,市,类型\r\n";

class LookupCache : public WebRunFixture {
protected:
    void SetUp() override
    {
        WebRunFixture::SetUp();
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", m_oldCache);
        WebRunFixture::TearDown();
    }

    QString cacheHome() const { return tmpPath() + QStringLiteral("/cache"); }
    QString cacheFolder() const { return cacheHome() + QStringLiteral("/tarvel"); }
    QString cacheFile() const
    {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(m_db).constData(), &st), 0);
        return cacheFolder() + u'/' + QString::fromStdString(core::indexFileName(st.st_dev, st.st_ino));
    }

    // A run without the web, numbers in, UTF-8 CSV out.
    QByteArray lookup(const QByteArray& numbers) const
    {
        const ToolRun run =
            runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("--utf8"), QStringLiteral("-q")}, numbers);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        return run.out;
    }

    // The state the cache file records, when it is there and sound.
    std::optional<core::DatabaseState> cachedState() const
    {
        QFile file(cacheFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const std::string bytes = file.readAll().toStdString();
        const auto contents =
            core::readIndexBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
        return contents ? std::optional(contents->state) : std::nullopt;
    }

    QStringList cacheEntries() const
    {
        return QDir(cacheFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QByteArray m_oldCache;
};

} // namespace

TEST_F(LookupCache, EveryChangeToTheTableIsAnsweredNotTheOldFile)
{
    const QByteArray numbers = "13800001234\n14000001234\n14100001234\n14200001234\n";
    const QByteArray beijing = "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    EXPECT_EQ(lookup(numbers), kHeader + beijing + "\"14000001234\",\"\",\"\",\"\"\r\n" +
                                   "\"14100001234\",\"\",\"\",\"\"\r\n" + "\"14200001234\",\"\",\"\",\"\"\r\n");
    const std::optional<core::DatabaseState> first = cachedState();
    ASSERT_TRUE(first) << "the first run made no cache file";

    // An import by the prefix tool.
    const QString csv = folder.writeFile(QStringLiteral("new.csv"), "号段,省份,城市,类型\n1400000,山东,济南,联通\n");
    QProcess import;
    import.start(QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/tarvel-prefixes"),
                 {QStringLiteral("import"), csv, QStringLiteral("--db"), m_db});
    ASSERT_TRUE(import.waitForFinished(60000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    const QByteArray jinan = "\"14000001234\",\"山东省\",\"济南市\",\"中国联通\"\r\n";
    EXPECT_EQ(lookup(numbers),
              kHeader + beijing + jinan + "\"14100001234\",\"\",\"\",\"\"\r\n" + "\"14200001234\",\"\",\"\",\"\"\r\n");
    const std::optional<core::DatabaseState> second = cachedState();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);

    // A web answer stored by another program, as the window stores one.
    {
        platform::Connection connection;
        connection.setDatabaseFile(QFile::encodeName(m_db).toStdString());
        const core::StoredAnswer stored =
            core::storeWebAnswer(connection, "14100001234", platform::gbk::fromUtf8("江苏-中国电信"));
        ASSERT_EQ(stored.outcome, core::StoredAnswer::Outcome::Stored);
    }
    const QByteArray jiangsu = "\"14100001234\",\"江苏\",\" \",\"中国电信\"\r\n";
    EXPECT_EQ(lookup(numbers), kHeader + beijing + jinan + jiangsu + "\"14200001234\",\"\",\"\",\"\"\r\n");
    const std::optional<core::DatabaseState> third = cachedState();
    ASSERT_TRUE(third);
    EXPECT_NE(*third, *second);

    // A web answer stored by another tarvel-lookup --web run; this run asks no web.
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(platform::gbk::fromUtf8("<html><body>来自ab<b>:1浙江-中国移动</nobr>号码归属地</body></html>"),
                        "text/html; charset=gbk");
    });
    server.start();
    const ToolRun web = runWeb("14200001234\n", server.base() + "/web?query=", {QStringLiteral("--web")});
    ASSERT_EQ(web.status, 0) << web.err.toStdString();
    EXPECT_EQ(lookup(numbers), kHeader + beijing + jinan + jiangsu + "\"14200001234\",\"浙江\",\" \",\"中国移动\"\r\n");
    const std::optional<core::DatabaseState> fourth = cachedState();
    ASSERT_TRUE(fourth);
    EXPECT_NE(*fourth, *third);

    // The learned answer of 1410000 forgotten by the prefix tool.
    QProcess forget;
    forget.start(QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/tarvel-prefixes"),
                 {QStringLiteral("forget"), QStringLiteral("1410000"), QStringLiteral("--db"), m_db});
    ASSERT_TRUE(forget.waitForFinished(60000));
    ASSERT_EQ(forget.exitCode(), 0) << forget.readAllStandardError().toStdString();
    EXPECT_EQ(lookup(numbers), kHeader + beijing + jinan + "\"14100001234\",\"\",\"\",\"\"\r\n" +
                                   "\"14200001234\",\"浙江\",\" \",\"中国移动\"\r\n");
    ASSERT_TRUE(cachedState());
    EXPECT_NE(*cachedState(), *fourth);
}

TEST_F(LookupCache, TwoRunsSideBySideBothAnswerAndLeaveOneSoundFile)
{
    const QByteArray expected = kHeader + "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    const QStringList arguments = {QStringLiteral("--db"), m_db, QStringLiteral("--utf8"), QStringLiteral("-q")};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QDir(cacheHome()).removeRecursively();
        QProcess a;
        QProcess b;
        startLookupTool(a, arguments, "13800001234\n");
        startLookupTool(b, arguments, "13800001234\n");
        const ToolRun first = finishLookupTool(a);
        const ToolRun second = finishLookupTool(b);
        EXPECT_EQ(first.out, expected) << first.err.toStdString();
        EXPECT_EQ(second.out, expected) << second.err.toStdString();
        EXPECT_EQ(cacheEntries(), QStringList{QFileInfo(cacheFile()).fileName()});
        EXPECT_TRUE(cachedState());
    }
}

TEST_F(LookupCache, AFileCutShortDuringARunLeavesTheRunWhole)
{
    ASSERT_FALSE(lookup("13800001234\n").isEmpty());
    ASSERT_TRUE(cachedState());
    // Numbers over the whole table and beyond it, so that every part of the index is read.
    QByteArray numbers;
    QByteArray expected = kHeader;
    for (int i = 0; i < 200000; ++i) {
        const long long prefix = 1300000 + (i * 3571LL) % 700000;
        const QByteArray number = QByteArray::number(prefix * 10000 + i % 10000);
        numbers += number + '\n';
        expected += "\"" + number + "\"" +
                    (prefix >= 1380000 && prefix <= 1389999 ? QByteArray(",\"北京市\",\"北京市\",\"中国移动\"\r\n")
                                                            : QByteArray(",\"\",\"\",\"\"\r\n"));
    }
    const QString output = folder.path(QStringLiteral("out.csv"));
    const QDir outputFolder(folder.path({}));
    const QStringList outputs = {QStringLiteral("out.csv*")};
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        QFile::remove(output);
        // The run has its index once its output's temporary file is there: it makes the file
        // after the index, before it reads a line. Its input is held back until the cache
        // file has been cut short.
        QProcess process;
        process.setProcessEnvironment([] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            return environment;
        }());
        process.start(lookupToolPath(),
                      {QStringLiteral("--db"), m_db, QStringLiteral("--utf8"), QStringLiteral("-q"),
                       QStringLiteral("--threads"), QLatin1String(threads), QStringLiteral("-o"), output});
        ASSERT_TRUE(process.waitForStarted(10000));
        QDeadlineTimer deadline(60000);
        while (outputFolder.entryList(outputs, QDir::Files | QDir::Hidden).isEmpty() && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            QThread::msleep(1);
        }
        ASSERT_EQ(outputFolder.entryList(outputs, QDir::Files | QDir::Hidden).size(), 1);
        ASSERT_EQ(::truncate(QFile::encodeName(cacheFile()).constData(), 0), 0);
        process.write(numbers);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(folder.readFile(QStringLiteral("out.csv")) == expected);
        EXPECT_EQ(outputFolder.entryList(outputs, QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
        // The next run finds the cut file and makes it again.
        EXPECT_FALSE(cachedState());
        ASSERT_FALSE(lookup("13800001234\n").isEmpty());
        ASSERT_TRUE(cachedState());
    }
}

TEST_F(LookupCache, APlantedFileIsReadOnlyFromAFolderOfTheUsersOwn)
{
    const QByteArray right = kHeader + "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    const QByteArray planted = kHeader + "\"13800001234\",\"上海市\",\"上海市\",\"中国电信\"\r\n";
    EXPECT_EQ(lookup("13800001234\n"), right);
    const std::optional<core::DatabaseState> state = cachedState();
    ASSERT_TRUE(state);
    // A file for the database as it is, made from a table that answers otherwise.
    const QString other = folder.makeDatabase(
        std::string(kPlainSchema) + "insert into TMobile values(1380000, 1389999, '上海市', '上海市', '中国电信');",
        QStringLiteral("other.mdb"));
    core::PrefixIndex otherIndex;
    {
        platform::sqlite::Database database(QFile::encodeName(other).toStdString(),
                                            platform::sqlite::Database::Access::ReadOnly, 1000);
        otherIndex.load(database);
    }
    const QByteArray bytes = QByteArray::fromStdString(core::serializeIndex(otherIndex, *state));
    const auto plant = [&] {
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QByteArray folderPath = QFile::encodeName(cacheFolder());
    const QByteArray realPath = folderPath + QByteArray("-real");

    const struct {
        const char* name;
        bool needsRoot;
        std::function<void()> spoil;
        std::function<void()> mend;
    } cases[] = {
        {"a folder owned by someone else", true,
         [&] {
             const passwd* nobody = getpwnam("nobody");
             ASSERT_NE(nobody, nullptr);
             ASSERT_EQ(chown(folderPath.constData(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
         },
         [&] { ASSERT_EQ(chown(folderPath.constData(), geteuid(), static_cast<gid_t>(-1)), 0); }},
        {"a folder the group may write", false, [&] { chmod(folderPath.constData(), 0770); },
         [&] { chmod(folderPath.constData(), 0700); }},
        {"a folder that is a link", false,
         [&] {
             ASSERT_EQ(rename(folderPath.constData(), realPath.constData()), 0);
             ASSERT_EQ(symlink(realPath.constData(), folderPath.constData()), 0);
         },
         [&] {
             ASSERT_EQ(unlink(folderPath.constData()), 0);
             ASSERT_EQ(rename(realPath.constData(), folderPath.constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            continue; // chown(2) to another user takes root
        }
        plant();
        c.spoil();
        EXPECT_EQ(lookup("13800001234\n"), right);
        c.mend();
        // Mended, the same file is read: it was the folder that kept it out.
        EXPECT_EQ(lookup("13800001234\n"), planted);
    }
}

TEST_F(LookupCache, ACacheThatCannotBeWrittenChangesNoAnswer)
{
    const QByteArray right = kHeader + "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n";
    // The cache's parent is a plain file: no folder can be made there.
    folder.writeFile(QStringLiteral("plain"), "x");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path(QStringLiteral("plain/cache"))));
    EXPECT_EQ(lookup("13800001234\n"), right);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));

    // The folder is there, but a folder stands where the file would go.
    ASSERT_TRUE(QDir().mkpath(cacheFile()));
    EXPECT_EQ(lookup("13800001234\n"), right);
    EXPECT_EQ(cacheEntries(), QStringList{QFileInfo(cacheFile()).fileName()});
}
