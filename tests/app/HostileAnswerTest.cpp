// A hostile search page's answer on its whole road through the window: looked up, shown in the
// list, and written out as CSV, as a workbook and as the forum's table, where it must arrive as
// text each time, never as a formula or as markup; and answers the table must not take (control
// bytes, texts too long), which leave their numbers with empty texts and store nothing.
#include "support/HostileAnswers.h"
#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/forum/HtmlTable.h"
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <httplib.h>

#include <map>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// A text that begins with '=', which a spreadsheet would run as a formula; in the CSV below it
// gets a leading apostrophe.
const std::string kFormula = "=cmd|' /C calc'!A0";
// Markup that must reach the forum table escaped, not as a tag.
const std::string kScript = "<script>alert(1)</script>";

class HostileAnswer : public testsupport::MainWindowFixture {
protected:
    // Runs before SetUp, so the window is built in its own program folder and stays hidden.
    HostileAnswer()
    {
        useOwnProgramFolder();
        keepWindowHidden();
    }
    // The database must exist before the base SetUp opens the window, so TMobile is present but
    // has no rows. Memo1 is emptied so that only the test's own lines are queued.
    void SetUp() override
    {
        makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);");
        MainWindowFixture::SetUp();
        form->Memo1->clearLines();
    }

    // Returns an empty array when the file cannot be opened, so a missing export fails the
    // comparison instead of stopping the test.
    QByteArray readAll(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The value and openpyxl's type of a workbook cell, "value|type".
    std::string workbookCell(const QString& path, const char* cell) const
    {
        // python3 with openpyxl prints "value|data_type" for one cell; the exit code is checked,
        // and stderr is shown when it fails.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, openpyxl\n"
                                     "c = openpyxl.load_workbook(open(sys.argv[1], 'rb')).worksheets[0][sys.argv[2]]\n"
                                     "sys.stdout.buffer.write(f'{c.value}|{c.data_type}'.encode())\n"),
                      path, QString::fromLatin1(cell)});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().toStdString();
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(HostileAnswer, AFormulaAndAScriptArriveAsTextInEveryFileTheWindowWrites)
{
    // The page is served as GBK, and it carries the formula and the script between "来自" and
    // "号码归属地", split by "-" after the ":1" part.
    testsupport::LoopbackServer server;
    server.get("/web", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>" + fromUtf8("来自") + "ab<b>:1" + kFormula + "-" + kScript + "</nobr>" +
                            fromUtf8("号码归属地") + "</body></html>",
                        "text/html; charset=gbk");
    });
    server.start();
    // Lookups go to the loopback server, and the number is appended after "query=".
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";

    form->Memo1->setLines("13900012345\n");
    form->suiButton1Click();
    ASSERT_TRUE(workersDone(20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(list().count(), 1);
    // The lookup keeps both texts unchanged, with the formula as the second column and the script
    // as the fourth, and a single space between them.
    EXPECT_EQ(list().item(0).subItems, (std::vector<std::string>{kFormula, " ", kScript}));

    const QString csv = folder.filePath(QStringLiteral("hostile.csv"));
    const QString book = folder.filePath(QStringLiteral("hostile.xls"));
    // The save answers are taken in order: csv by suiButton14's export, then book by suiButton8's
    // workbook.
    testsupport::dialogs().saveAnswers = {csv, book};
    form->suiButton14->click();
    form->suiButton8->click();

    // The header is GBK and every field is quoted. Only the formula field gets the apostrophe, and
    // the script stays as it is, since CSV holds no markup.
    EXPECT_EQ(readAll(csv), QByteArray::fromStdString(fromUtf8("手机,省,市,类型\r\n") + "\"13900012345\",\"'" +
                                                      kFormula + "\",\" \",\"" + kScript + "\"\r\n"));
    // Row 2 is the first row after the header, and data_type "s" shows both cells were stored as
    // strings, not formulas.
    EXPECT_EQ(workbookCell(book, "B2"), kFormula + "|s");
    EXPECT_EQ(workbookCell(book, "D2"), kScript + "|s");

    std::string table;
    forum::renderPostHtml(list(), table);
    // In the table, apostrophes become &#39; and angle brackets become &lt; and &gt;, while the
    // '=' stays as text.
    EXPECT_EQ(table, forum::tableHead() +
                         "<tr bgcolor='#ffffff'><td>13900012345</td><td>=cmd|&#39; /C calc&#39;!A0</td><td> </td>"
                         "<td>&lt;script&gt;alert(1)&lt;/script&gt;</td></tr>" +
                         forum::tableTail());
}

TEST_F(HostileAnswer, ControlBytesAndOverlongTextsLeaveEmptyRowsAndStoreNothing)
{
    // Case i answers the prefix 139iiii, all in one batch.
    const std::vector<testsupport::AnswerCase> cases = testsupport::answerCases();
    testsupport::LoopbackServer server;
    server.get("/web", [&](const httplib::Request& req, httplib::Response& res) {
        // The case index is the four characters after the first three of the query. For example, a
        // query "1390002…" gives "0002", which is case 2; an index past the end makes at() throw.
        const testsupport::AnswerCase& c = cases.at(std::stoul(req.get_param_value("query").substr(3, 4)));
        res.set_content(c.page, c.contentType);
    });
    server.start();
    core::webLookupSettings().searchUrl = server.base() + "/web?query=";

    std::string lines;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        lines += testsupport::answerCaseKey(i) + "\n";
    }
    form->Memo1->setLines(lines);
    form->suiButton1Click();
    ASSERT_TRUE(workersDone(60000));
    QCoreApplication::processEvents();

    // Rows are keyed by caption, so it does not matter in which order the answers arrive. A
    // duplicate would collapse into one entry, which the size check then catches.
    std::map<std::string, std::vector<std::string>> rows;
    for (int i = 0; i < list().count(); ++i) {
        rows[list().caption(i)] = list().item(i).subItems;
    }
    ASSERT_EQ(rows.size(), cases.size());
    // Each number is fetched exactly once, even when its answer is rejected.
    EXPECT_EQ(server.requests().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const testsupport::AnswerCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string key = testsupport::answerCaseKey(i);
        // An accepted answer gives its two texts around the " " column; a rejected one leaves
        // three empty texts.
        const std::vector<std::string> expected = c.answer
                                                      ? std::vector<std::string>{c.answer->first, " ", c.answer->second}
                                                      : std::vector<std::string>{"", "", ""};
        EXPECT_EQ(rows[key], expected);
        // A rejected answer stores nothing, so storedTexts returns an empty vector.
        EXPECT_EQ(storedTexts(key), c.answer ? expected : std::vector<std::string>{});
    }
}
