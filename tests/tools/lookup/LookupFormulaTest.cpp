// tarvel-lookup's CSV for texts a spreadsheet would run: web answers and stored names that
// start like a formula arrive as text behind an apostrophe, markup arrives as it is.
#include "support/LookupTool.h"
#include "support/LoopbackServer.h"
#include "support/SearchPages.h"

#include "platform/text/Gbk.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tarvel;
using namespace tarvel::testsupport;
using platform::gbk::fromUtf8;

using testsupport::searchPage;

namespace {

// A search page that answers the location as the cut finds it.
} // namespace

TEST(LookupFormula, AnswersAndNamesThatStartLikeAFormulaArriveAsText)
{
    FixtureFolder folder;
    QTemporaryDir temporary;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // A name an import could have stored, and two prefixes the web answers.
    const QString db = folder.makeDatabase(std::string(kIndexedSchema) +
                                           "insert into TMobile values(1380000, 1380000, '=1+1', '-2', '@SUM(1)');");
    LoopbackServer server;
    server.get("/web", [](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("query");
        const std::string location = key.rfind("1390000", 0) == 0
                                         ? "=cmd|' /C calc'!A0-<script>alert(1)</script>"
                                         : "+1 (555) 0100-=HYPERLINK(\"http://evil.test/\",\"click\")";
        res.set_content(searchPage(location), "text/html; charset=gbk");
    });
    server.start();

    const QByteArray input = "13800001234\n13900001234\n13700001234\n";
    const ToolRun run =
        runLookupTool({QStringLiteral("--db"), db, QStringLiteral("--web"), QStringLiteral("--utf8"),
                       QStringLiteral("--search-url"), QString::fromStdString(server.base() + "/web?query=")},
                      input);
    qputenv("TMPDIR", oldTmp);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "手机,省,市,类型\r\n"
                                     "\"13800001234\",\"'=1+1\",\"'-2\",\"'@SUM(1)\"\r\n"
                                     "\"13900001234\",\"'=cmd|' /C calc'!A0\",\" \",\"<script>alert(1)</script>\"\r\n"
                                     "\"13700001234\",\"'+1 (555) 0100\",\" \","
                                     "\"'=HYPERLINK(\"\"http://evil.test/\"\"\"\"click\"\")\"\r\n");
}
