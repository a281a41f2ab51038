// One fetch against a loopback search page: what each kind of page or failure leaves, and the
// page file a fetch owns even when every usual name is taken by another program's file.
#include "core/web/WebFetch.h"
#include "core/web/SearchSettings.h"
#include "core/web/WebLookup.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "support/HostilePages.h"
#include "support/LoopbackServer.h"
#include "support/SearchPages.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace tarvel;
using platform::gbk::fromUtf8;
using testsupport::LoopbackServer;

using testsupport::searchPage;

namespace {

// A private temporary folder and web settings of the test's own.
class WebFetch : public ::testing::Test {
protected:
    // Points TMPDIR at a folder of the test's own, so page files land where only this test looks,
    // and saves the shared settings that each test changes.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_oldSettings = core::webLookupSettings();
    }
    // Restores the settings and TMPDIR, so later tests see the defaults again.
    void TearDown() override
    {
        core::webLookupSettings() = m_oldSettings;
        qputenv("TMPDIR", m_oldTmp);
    }

    QString tmp() const { return m_tmp.path(); }
    // The folder's bytes end in a separator: a bare file name appended to them gives a full path,
    // as pagePath is checked to be.
    std::string pageFolder() const { return QFile::encodeName(platform::userTempFolder()).toStdString(); }
    QStringList pageFolderFiles() const
    {
        // QDir::System also lists special entries such as broken links, so a leftover of any kind
        // shows up.
        return QDir(QString::fromStdString(pageFolder())).entryList(QDir::Files | QDir::System);
    }

private:
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
    core::WebLookupSettings m_oldSettings;
};

} // namespace

TEST_F(WebFetch, EachOutcomeLeavesAPageFileOnlyWhenFetched)
{
    // 64 KiB, shared by the server's pages and pageLimitBytes.
    constexpr std::size_t kLimit = 64 * 1024;
    const std::string answer = fromUtf8("江苏-中国电信");
    const std::string page = searchPage(answer);
    // The answer page padded with blanks to exactly kLimit bytes; the next case adds one byte.
    std::string atLimit = page + std::string(kLimit - page.size(), ' ');
    LoopbackServer server;
    server.get("/web", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("query");
        if (key == "13900010000") {
            res.set_content(page, "text/html");
        } else if (key == "13900020000") {
            res.set_content(atLimit, "text/html");
        } else if (key == "13900030000") {
            res.set_content(atLimit + " ", "text/html");
        } else if (key == "13900040000") {
            res.set_header("Content-Encoding", "gzip");
            // 64 times the limit, 4 MiB of zeros once decoded, yet small on the wire: the limit
            // must apply to the decoded bytes.
            res.set_content(testsupport::gzipOfZeros(64 * kLimit), "application/octet-stream");
        } else if (key == "13900050000") {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(testsupport::gzipOf(atLimit), "application/octet-stream");
        } else {
            // Any other key, such as 13900060000, gets a 404.
            res.status = 404;
        }
    });
    server.start();
    // The key is appended straight after "query=", which the handler reads back as the key.
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";
    core::webLookupSettings().pageLimitBytes = kLimit;

    using Outcome = core::PageFetch::Outcome;
    const struct {
        const char* what;
        const char* key;
        Outcome outcome;
        std::optional<std::string> answer;
    } cases[] = {
        {"a page with an answer", "13900010000", Outcome::Fetched, answer},
        {"a page of exactly the limit", "13900020000", Outcome::Fetched, answer},
        {"a page one byte longer", "13900030000", Outcome::Failed, std::nullopt},
        {"zeros that grow past the limit when decoded", "13900040000", Outcome::Failed, std::nullopt},
        {"a compressed page of exactly the limit", "13900050000", Outcome::Fetched, answer},
        {"an error status", "13900060000", Outcome::Failed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const core::PageFetch fetch = core::fetchPage(c.key);
        EXPECT_EQ(fetch.outcome, c.outcome) << fetch.reason;
        EXPECT_EQ(fetch.answer, c.answer);
        // Each fetched page leaves exactly one file, named by pagePath and no larger than the
        // limit. Removing it keeps the folder empty for the next case's count of one.
        if (c.outcome == Outcome::Fetched) {
            EXPECT_TRUE(fetch.reason.empty());
            ASSERT_EQ(pageFolderFiles().size(), 1);
            EXPECT_EQ(pageFolder() + pageFolderFiles()[0].toStdString(), fetch.pagePath);
            EXPECT_LE(QFileInfo(QString::fromStdString(fetch.pagePath)).size(), static_cast<qint64>(kLimit));
            EXPECT_EQ(std::remove(fetch.pagePath.c_str()), 0);
        } else {
            EXPECT_FALSE(fetch.reason.empty());
            EXPECT_TRUE(fetch.pagePath.empty());
            EXPECT_TRUE(pageFolderFiles().isEmpty()) << pageFolderFiles().join(u' ').toStdString();
        }
    }

    // Nothing listens: failed, and no file either.
    core::webLookupSettings().searchUrl =
        "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/web?query=";
    // A closed port refuses the connection, yet the outcome is the same Failed with no file.
    const core::PageFetch refused = core::fetchPage("13900010000");
    EXPECT_EQ(refused.outcome, Outcome::Failed);
    EXPECT_TRUE(pageFolderFiles().isEmpty());
}

TEST_F(WebFetch, ATemporaryFolderThatIsNotTheUsersOwnGivesNoPageFile)
{
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage("a-b"), "text/html");
    });
    server.start();
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";
    // The page folder's name is the user's temporary folder plus "tarvel-" and the uid; it is made
    // here first so the fetch finds it already there.
    const QString folder = tmp() + QStringLiteral("/tarvel-") + QString::number(getuid());
    ASSERT_TRUE(QDir().mkdir(folder));
    // chmod sets 0777 outright, since mkdir's mode is cut by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

    const core::PageFetch fetch = core::fetchPage("13900010000");
    EXPECT_EQ(fetch.outcome, core::PageFetch::Outcome::NoPageFile);
    EXPECT_NE(fetch.reason.find(QFile::encodeName(folder).toStdString()), std::string::npos) << fetch.reason;
    // NoPageFile comes before any request: the server saw none, and the folder stays empty.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(WebFetch, AFetchNeverWritesIntoAFileItDidNotCreate)
{
    // Every usual name of the key, for any time of day, is another program's: hard links to
    // one file, so writing through any of them would show in that file.
    const std::string key = "13900001111";
    const std::string folder = pageFolder();
    const std::string foreign = folder + "foreign";
    {
        QFile file(QString::fromStdString(foreign));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another program's page");
    }
    // 60 × 1000 = 60000 hard links to foreign, one for each name pageFileName gives the key for
    // each second and millisecond.
    for (int second = 0; second < 60; ++second) {
        for (int ms = 0; ms < 1000; ++ms) {
            ASSERT_EQ(::link(foreign.c_str(), core::pageFileName(folder, key, second, ms).c_str()), 0);
        }
    }
    LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
    });
    server.start();
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";

    const core::PageFetch fetch = core::fetchPage(key);
    ASSERT_EQ(fetch.outcome, core::PageFetch::Outcome::Fetched) << fetch.reason;
    EXPECT_EQ(fetch.answer, fromUtf8("江苏-中国电信"));
    // With every usual name taken, the fetch still gets a file of its own, whose name ends in
    // "-1.tmp".
    EXPECT_EQ(fetch.pagePath.substr(fetch.pagePath.size() - 6), "-1.tmp");
    QFile file(QString::fromStdString(foreign));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The content is unchanged, so no link was opened for writing.
    EXPECT_EQ(file.readAll(), "another program's page");
    struct stat info {};
    ASSERT_EQ(::stat(foreign.c_str(), &info), 0);
    // 1 + 60000 links: the fetch neither removed nor replaced any of them.
    EXPECT_EQ(info.st_nlink, 60001u);
}

namespace {

// A certificate for 127.0.0.1 made for this test alone, and an https server on loopback that
// presents it.
class TlsServer {
public:
    explicit TlsServer(const QString& folder)
        : m_cert(folder + QStringLiteral("/cert.pem"))
        , m_key(folder + QStringLiteral("/key.pem"))
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), m_cert});
        m_made = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
        if (!m_made) {
            return;
        }
        m_server = std::make_unique<httplib::SSLServer>(QFile::encodeName(m_cert).constData(),
                                                        QFile::encodeName(m_key).constData());
    }
    // Stops the server before joining, since the listening thread returns only once it is stopped.
    ~TlsServer()
    {
        if (m_server) {
            m_server->stop();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Also false when the SSL server could not load the certificate or key.
    bool made() const { return m_made && m_server && m_server->is_valid(); }
    httplib::SSLServer& server() { return *m_server; }
    void start()
    {
        // Binds any free port on loopback and keeps it for base().
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits until the server is listening, so the first fetch cannot arrive before it.
        while (!m_server->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    // The certificate's path, which the test puts in trustedCertificates.
    std::string certificate() const { return QFile::encodeName(m_cert).toStdString(); }

private:
    QString m_cert;
    QString m_key;
    bool m_made = false;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace

TEST_F(WebFetch, TheSearchIsAskedOverTlsAndNeverRedirectedIntoTheClear)
{
    // The fixture restored the settings, so this is the default address, and it uses https.
    EXPECT_EQ(core::webLookupSettings().searchUrl.rfind("https://", 0), 0u);
    EXPECT_EQ(std::string(core::kDefaultSearchUrl), core::webLookupSettings().searchUrl);

    LoopbackServer plain;
    plain.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("江苏-中国电信")), "text/html");
    });
    plain.start();
    TlsServer tls(tmp());
    ASSERT_TRUE(tls.made()) << "openssl could not make a certificate";
    tls.server().Get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(searchPage(fromUtf8("浙江-中国联通")), "text/html");
    });
    // Sends the same query on to the plain http server; the /to-https route sends it on to this
    // server's own /web.
    tls.server().Get("/to-http", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(plain.base() + "/web?query=" + req.get_param_value("query"));
    });
    tls.server().Get("/to-https", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(tls.base() + "/web?query=" + req.get_param_value("query"));
    });
    tls.start();

    using Outcome = core::PageFetch::Outcome;
    // trusted chooses whether the test's certificate is given in trustedCertificates or an empty
    // string; only the first lets the self-signed server be accepted.
    const struct {
        const char* what;
        std::string path;
        bool trusted;
        Outcome outcome;
        std::optional<std::string> answer;
    } cases[] = {
        {"https with the certificate trusted", "/web?query=", true, Outcome::Fetched, fromUtf8("浙江-中国联通")},
        {"a certificate nobody trusts", "/web?query=", false, Outcome::Failed, std::nullopt},
        {"redirected from https to https", "/to-https?query=", true, Outcome::Fetched, fromUtf8("浙江-中国联通")},
        {"redirected from https to http", "/to-http?query=", true, Outcome::Failed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core::webLookupSettings().searchUrl = tls.base() + c.path;
        core::webLookupSettings().trustedCertificates = c.trusted ? tls.certificate() : std::string();
        const core::PageFetch fetch = core::fetchPage("13900010000");
        EXPECT_EQ(fetch.outcome, c.outcome) << fetch.reason;
        EXPECT_EQ(fetch.answer, c.answer);
        // Removing the page keeps the folder empty for the final check.
        if (fetch.fetched()) {
            EXPECT_EQ(std::remove(fetch.pagePath.c_str()), 0);
        }
    }
    // The answer from the clear never came: the plain server was not asked.
    EXPECT_TRUE(plain.requests().empty());

    // From an http address a redirect may go either way.
    core::webLookupSettings().searchUrl = plain.base() + "/web?query=";
    // A fetch begun at an http address gets the plain server's answer.
    const core::PageFetch fromHttp = core::fetchPage("13900010000");
    EXPECT_EQ(fromHttp.answer, fromUtf8("江苏-中国电信"));
    std::remove(fromHttp.pagePath.c_str());
    // Every page file the test's fetches made has been removed.
    EXPECT_TRUE(pageFolderFiles().isEmpty());
}
