// tarvel-lookup --web against a search page on loopback: misses fetched one at a time, cut and
// stored as the window stores them, and answered from the table on the next run.
#include "support/LookupTool.h"

#include "tools/ExitStatus.h"
#include "platform/text/Gbk.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace tarvel;
using namespace tarvel::testsupport;
using platform::gbk::fromUtf8;

namespace {

std::string searchPage(const std::string& locationGbk)
{
    return "<html><body>" + fromUtf8("来自") + "ab<b>:1" + locationGbk + "</nobr>" + fromUtf8("号码归属地") +
           "</body></html>";
}

class LookupWeb : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
        // 1390000 is answered, 1370000 has a page without an answer.
        server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
            const std::string key = req.get_param_value("query");
            if (key.rfind("1390000", 0) == 0) {
                res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html; charset=gbk");
            } else {
                res.set_content("<html>nothing here</html>", "text/html");
            }
        });
        server.start();
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }

    ToolRun run(const QByteArray& input, QStringList extra = {QStringLiteral("--web")}, const QString& searchUrl = {})
    {
        const QString url = searchUrl.isEmpty() ? QString::fromStdString(server.base() + "/web?query=") : searchUrl;
        extra << QStringLiteral("--db") << m_db << QStringLiteral("--search-url") << url;
        return runLookupTool(extra, input);
    }

    // The records stored for a prefix, as "Sec|City|Type" in UTF-8.
    std::vector<std::string> stored(int prefix) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(m_db).constData(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select Sec, City, Type from TMobile where HB <= ?1 and HE >= ?1 order by rowid", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, prefix);
        std::vector<std::string> records;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string text;
            for (int c = 0; c < 3; ++c) {
                text += (c > 0 ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            }
            records.push_back(text);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return records;
    }

    QStringList pageFiles() const
    {
        QStringList files;
        for (const QString& dir : QDir(m_tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            files += QDir(m_tmp.path() + u'/' + dir).entryList(QDir::Files);
        }
        return files;
    }

    FixtureFolder folder;
    LoopbackServer server;
    QString m_db;

private:
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

const char* const kHeader = "手机,省,市,类型\r\n";

TEST_F(LookupWeb, AnAnswerIsStoredAndAnsweredLocallyAfterwards)
{
    const QByteArray input = "13900001111\n13800001234\n13900002222\n";
    const QByteArray expected = QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n" +
                                "\"13800001234\",\"北京市\",\"北京市\",\"中国移动\"\r\n" +
                                "\"13900002222\",\"江苏\",\" \",\"中国电信\"\r\n";

    const ToolRun first = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, expected);
    EXPECT_NE(first.err.indexOf("1 learned from the web"), -1) << first.err.toStdString();
    // One request: the second key of the prefix is answered by what the first one stored.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "query=13900001111");
    EXPECT_EQ(stored(1390000), std::vector<std::string>{"江苏| |中国电信"});
    EXPECT_TRUE(pageFiles().isEmpty());

    // The next run finds the prefix in the table: same rows, no request.
    const ToolRun second = run(input, {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(second.out, expected);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(stored(1390000).size(), 1u);
}

TEST_F(LookupWeb, MissesWithoutAnAnswerAreAskedOncePerPrefix)
{
    const QByteArray input = "13700001111\n13700002222\n";
    const QByteArray missRows = "\"13700001111\",\"\",\"\",\"\"\r\n\"13700002222\",\"\",\"\",\"\"\r\n";

    const ToolRun noAnswer = run(input);
    EXPECT_EQ(noAnswer.status, 0);
    EXPECT_EQ(noAnswer.out, gbkBytes(kHeader) + missRows);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(stored(1370000).empty());

    // A search page that cannot be reached: misses as well, and no page file left behind.
    const ToolRun unreachable =
        run(input, {QStringLiteral("--web")}, QStringLiteral("http://127.0.0.1:%1/web?query=").arg(closedPort()));
    EXPECT_EQ(unreachable.status, 0);
    EXPECT_EQ(unreachable.out, gbkBytes(kHeader) + missRows);
    EXPECT_TRUE(pageFiles().isEmpty());

    // Without --web nothing is asked.
    const ToolRun offline = run("13900001111\n", {});
    EXPECT_EQ(offline.out, gbkBytes(kHeader) + "\"13900001111\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LookupWeb, AnAnswerTheDatabaseRefusesIsShownAndReported)
{
    // A table that takes no new records.
    m_db = folder.makeDatabase(std::string(kPlainSchema) + "create trigger frozen before insert on TMobile begin "
                                                           "select raise(abort, 'the table is frozen'); end;",
                               QStringLiteral("frozen.mdb"));
    const ToolRun result = run("13900001111\n", {QStringLiteral("--web"), QStringLiteral("--utf8")});
    EXPECT_EQ(result.status, tools::kExitDatabase);
    EXPECT_EQ(result.out, QByteArray(kHeader) + "\"13900001111\",\"江苏\",\" \",\"中国电信\"\r\n");
    EXPECT_NE(result.err.indexOf("frozen.mdb: could not store 1 web answer: "), -1) << result.err.toStdString();
    EXPECT_NE(result.err.indexOf("the table is frozen"), -1) << result.err.toStdString();
}

} // namespace
