// Numbers from workbooks, documents and text files on the real main window: given as files,
// chosen by 打开… in the title-bar menu, dropped on the input list, and the window's own
// spreadsheet export read back; refused files named, adding nothing, the others read all the
// same.
#include "ImportWindow.h"

#include "app/import/FileImport.h"
#include "platform/events/Messages.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/SkinForm.h"
#include "platform/widgets/StatusPanels.h"
#include "support/Documents.h"
#include "support/RecordingDialogs.h"
#include "support/Workbooks.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <initializer_list>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// Builds the GBK text that panel 1 shows after an import. For example, finished(3, 1) gives "完成!
// 添加 3 个号码,来自 1 个文件".
std::string finished(int numbers, int files)
{
    return fromUtf8("完成! 添加 " + std::to_string(numbers) + " 个号码,来自 " + std::to_string(files) + " 个文件");
}

// Shares one set of workbook and document fixtures across the whole suite. Each test reads from
// them, and the export test also saves its files into the workbook fixture's folder.
class OpenFiles : public importtest::ImportWindow {
protected:
    // Builds the fixtures once for the suite rather than once per test, so every test sees the
    // same files.
    static void SetUpTestSuite()
    {
        files = std::make_unique<testsupport::Workbooks>(true, true);
        documents = std::make_unique<testsupport::Documents>();
    }
    static void TearDownTestSuite()
    {
        // Releases the fixtures when the suite ends rather than leaving them to static destruction
        // at program exit.
        files.reset();
        documents.reset();
    }

    // Imports paths as the command line does; the message of the files it could not read (UTF-8).
    std::string import(const QStringList& paths)
    {
        // A refused file raises platform::Error, but the tests with mixed paths show that the
        // readable files are still added. The message arrives in GBK and is turned into UTF-8 so
        // that the tests can compare it with plain literals.
        try {
            import::importFiles(*form->Memo1, *form->StatusBar1, paths);
        } catch (const platform::Error& error) {
            return platform::gbk::toUtf8(error.what());
        }
        return {};
    }
    std::string status() const { return form->StatusBar1->panelText(1); }

    static std::unique_ptr<testsupport::Workbooks> files;
    static std::unique_ptr<testsupport::Documents> documents;
};

std::unique_ptr<testsupport::Workbooks> OpenFiles::files;
std::unique_ptr<testsupport::Documents> OpenFiles::documents;

// The CSV fixtures hold one number twice; both copies are kept, in the order of the file.
const std::vector<std::string> kCsvNumbers = {"13800138000", "13912345678", "13800138000"};

} // namespace

TEST_F(OpenFiles, EachFileAddsItsNumbersOrIsNamedWithTheReasonItIsRefused)
{
    // Each case names one fixture file, the exact lines it must leave in a cleared list, and, for
    // a refused file, the reason the message must give after the path.
    const struct {
        const char* file;
        std::vector<std::string> numbers;
        const char* refused; // the reason named, or nullptr
    } cases[] = {
        {"book.xlsx", files->expected(), nullptr},
        // A workbook by its bytes, whatever its name.
        {"book.txt", files->expected(), nullptr},
        {"utf8.csv", kCsvNumbers, nullptr},
        {"gbk.csv", kCsvNumbers, nullptr},
        // Text by its bytes, whatever its name.
        {"text.xlsx", {"13500000000"}, nullptr},
        // Its first sheet's numbers are not added either.
        {"bomb.xlsx", {}, "the part xl/worksheets/sheet2.xml unpacks to more than 64 MiB"},
        {"bomb-lying.xlsx", {}, "the part xl/worksheets/sheet2.xml unpacks to more than 64 MiB"},
        {"truncated.xlsx", {}, "the archive is damaged"},
        {"not-a-zip.xlsx", {}, "the archive is damaged"},
        {"external-entity.xlsx", {}, "the part xl/worksheets/sheet1.xml holds a document type declaration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Clearing the list first makes lines() equal just this case's numbers, without the
        // window's initial lines.
        form->Memo1->clear();
        const QString path = files->path(QString::fromUtf8(c.file));
        const std::string message = import({path});
        EXPECT_EQ(lines(), c.numbers);
        if (c.refused == nullptr) {
            EXPECT_EQ(message, "");
            // A file that is read counts as one file, with one number for each line added.
            EXPECT_EQ(status(), finished(static_cast<int>(c.numbers.size()), 1));
        } else {
            // find rather than equality, because the message may also hold text around the path
            // and the reason.
            EXPECT_NE(message.find(path.toStdString() + ": " + c.refused), std::string::npos) << message;
            // A refused file counts toward neither total. For example, bomb.xlsx leaves "0 个号码,来自
            // 0 个文件" even though its first sheet is readable.
            EXPECT_EQ(status(), finished(0, 0));
        }
    }
}

TEST_F(OpenFiles, EachDocumentSpreadsheetAndTextIsReadByItsBytesOrRefused)
{
    // The document cases carry their own expected numbers and reasons, so here the whole message
    // is compared exactly, prefix included.
    for (const testsupport::Documents::File& c : testsupport::Documents::cases()) {
        SCOPED_TRACE(c.name);
        form->Memo1->clear();
        const QString path = documents->path(QString::fromUtf8(c.name));
        const std::string message = import({path});
        EXPECT_EQ(lines(), c.numbers);
        if (c.refused == nullptr) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(status(), finished(static_cast<int>(c.numbers.size()), 1));
        } else {
            EXPECT_EQ(message, "Cannot read the numbers of " + path.toStdString() + ": " + c.refused);
            EXPECT_EQ(status(), finished(0, 0));
        }
    }
}

TEST_F(OpenFiles, FilesChosenByOpenAreKnownByTheirBytesAndTheRefusedNamedInOneMessage)
{
    // The kinds read first, then every file; a filter chooses nothing for the reading.
    QTest::keyClick(form->Memo1, Qt::Key_O, Qt::ControlModifier);
    // This first Ctrl+O has no answers queued, so the dialog only records its filters and chooses
    // nothing.
    ASSERT_EQ(testsupport::dialogs().openFilters.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().openFilters[0],
              QStringList({QStringLiteral("表格、文档和文本 (*.xlsx *.xls *.ods *.csv *.txt *.docx *.odt *.doc)"),
                           QStringLiteral("所有文件 (*)")}));

    testsupport::dialogs().openAnswers = {
        {documents->path(QStringLiteral("utf16be.txt")), documents->path(QStringLiteral("scan.pdf")),
         documents->path(QStringLiteral("letter.docx")), documents->path(QStringLiteral("archive.zip"))}};
    QTest::keyClick(form->Memo1, Qt::Key_O, Qt::ControlModifier);
    // The three numbers of utf16be.txt come first, then the five of letter.docx, following the
    // order of the choice. scan.pdf and archive.zip are refused, giving 8 numbers from 2 files.
    std::vector<std::string> expected = {"13800138000", "13912345678", "15000000001"};
    for (const char* number : {"13800138000", "13912345678", "15000000001", "15900000000", "18600000000"}) {
        expected.emplace_back(number);
    }
    EXPECT_EQ(lines(), initialPlus(expected));
    EXPECT_EQ(status(), finished(8, 2));
    // Refused files chosen through the dialog are reported in a single message box, rather than
    // passed back as an error.
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    const std::string shown = platform::gbk::toUtf8(testsupport::dialogs().boxes[0].text);
    for (const char* refused : {"scan.pdf: not a text, spreadsheet or document file",
                                "archive.zip: not a text, spreadsheet or document file"}) {
        EXPECT_NE(shown.find(refused), std::string::npos) << shown;
    }
    // A file that was read is not named among the refused.
    EXPECT_EQ(shown.find("letter.docx"), std::string::npos) << shown;
}

TEST_F(OpenFiles, AfterARefusedFileTheOthersAreReadInTheirOrder)
{
    // The two refused files sit between and after the readable ones. The list must still hold
    // utf8.csv's numbers followed by book.xlsx's, counted as 2 files.
    const std::string message =
        import({files->path(QStringLiteral("utf8.csv")), files->path(QStringLiteral("bomb.xlsx")),
                files->path(QStringLiteral("book.xlsx")), files->path(QStringLiteral("truncated.xlsx"))});
    std::vector<std::string> expected = kCsvNumbers;
    for (const std::string& number : files->expected()) {
        expected.push_back(number);
    }
    EXPECT_EQ(lines(), initialPlus(expected));
    EXPECT_EQ(status(), finished(static_cast<int>(expected.size()), 2));
    for (const char* refused : {"bomb.xlsx", "truncated.xlsx"}) {
        EXPECT_NE(message.find(refused), std::string::npos) << message;
    }
    EXPECT_EQ(message.find("book.xlsx"), std::string::npos) << message;
}

TEST_F(OpenFiles, OpenFromTheTitleBarMenuReadsTheFilesChosen)
{
    // The open action must be the first entry of the title-bar menu and be the window's own
    // openAction.
    QAction* open = form->suiForm1->systemMenu()->actions().value(0);
    ASSERT_EQ(open, form->openAction);
    EXPECT_EQ(open->text(), QStringLiteral("打开…"));

    // With no answer queued the dialog is cancelled, so the panel's earlier text and the list must
    // stay unchanged.
    form->StatusBar1->setPanelText(1, "earlier");
    open->trigger();
    EXPECT_EQ(testsupport::dialogs().openDialogs, 1);
    EXPECT_EQ(lines(), initialLines);
    EXPECT_EQ(status(), "earlier");

    testsupport::dialogs().openAnswers = {
        {files->path(QStringLiteral("book.xlsx")), files->path(QStringLiteral("gbk.csv"))}};
    open->trigger();
    std::vector<std::string> expected = files->expected();
    expected.insert(expected.end(), kCsvNumbers.begin(), kCsvNumbers.end());
    EXPECT_EQ(lines(), initialPlus(expected));
    EXPECT_EQ(status(), finished(static_cast<int>(expected.size()), 2));
}

TEST_F(OpenFiles, CtrlOOpensTheDialogWhereverTheKeyboardIsInTheWindow)
{
    EXPECT_EQ(form->openAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    int asked = 0;
    // The same shortcut must reach the dialog from the input list, the result list and a button.
    // Each press adds one to the dialog count.
    for (QWidget* focus : std::initializer_list<QWidget*>{form->Memo1, form->LVUsers, form->suiButton1}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(testsupport::dialogs().openDialogs, ++asked);
    }
    EXPECT_EQ(lines(), initialLines);
}

TEST_F(OpenFiles, AWorkbookDroppedOnTheInputListAddsItsNumbers)
{
    auto mime = std::make_unique<QMimeData>();
    // book.txt is a workbook under a text name, so the drop must also read it by its bytes.
    mime->setUrls({QUrl::fromLocalFile(files->path(QStringLiteral("book.txt")))});
    // The drag events are sent to the list's viewport, and both the enter event and the drop must
    // be accepted.
    QWidget* target = form->Memo1->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(lines(), initialPlus(files->expected()));
    EXPECT_EQ(status(), finished(static_cast<int>(files->expected().size()), 1));
}

TEST_F(OpenFiles, TheWindowsOwnExportsReadBack)
{
    // Each row gets its province, city and carrier. The exports must give back exactly these three
    // numbers, in this order.
    for (const char* number : {"13800138000", "15000000001", "18607972307"}) {
        addRow(number, {fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国移动")});
    }
    // The spreadsheet (an .xlsx workbook under an .xls name), the document (RTF under a .doc
    // name) and the CSV file.
    const struct {
        QPushButton* button;
        const char* name;
    } exports[] = {
        {form->suiButton8, "客户资料.xls"}, {form->suiButton9, "客户资料.doc"}, {form->suiButton14, "客户资料.csv"}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        form->Memo1->clear();
        const QString saved = files->path(QString::fromUtf8(e.name));
        // One save answer for the export, then one open answer holding the single saved file.
        testsupport::dialogs().saveAnswers = {saved};
        QTest::mouseClick(e.button, Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(saved));

        testsupport::dialogs().openAnswers = {{saved}};
        form->openAction->trigger();
        EXPECT_EQ(lines(), std::vector<std::string>({"13800138000", "15000000001", "18607972307"}));
        EXPECT_EQ(status(), finished(3, 1));
    }
}

TEST_F(OpenFiles, ALargeWorkbookShowsItsProgressAndAddsItsNumbersWhenReadThrough)
{
    const QString large = files->path(QStringLiteral("large.xlsx"));
    // The progress text starts with the file's size in bytes, followed by the position reached in
    // the archive.
    const std::string head = fromUtf8("提取...") + std::to_string(QFileInfo(large).size()) + "--";
    // What the window shows at every pass of the event loop while the import runs throttled,
    // as it does outside the tests.
    std::vector<std::pair<std::string, int>> seen;
    // A zero-interval timer fires on each pass of the event loop. Only changes of the panel are
    // kept, each with the list's line count at that moment.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::string shown = status();
        if (seen.empty() || seen.back().first != shown) {
            seen.emplace_back(shown, form->Memo1->lineCount());
        }
    });
    const int linesBefore = form->Memo1->lineCount();
    watch.start(0);
    // Throttling lets the import yield to the event loop. It is turned off again before any
    // assertion runs.
    platform::setMessageThrottle(true);
    const std::string message = import({large});
    platform::setMessageThrottle(false);
    watch.stop();

    EXPECT_EQ(message, "");
    std::vector<std::string> expected;
    for (int row = 0; row < 20000; ++row) {
        // Row r holds 13000000000 + 7r. For example, row 2 gives 13000000014.
        expected.push_back(std::to_string(13000000000LL + 7LL * row));
    }
    EXPECT_EQ(lines(), initialPlus(expected));
    EXPECT_EQ(status(), finished(20000, 1));
    // Where the reading stands in the archive, rising, and the list as it was until the
    // workbook had been read through.
    std::vector<std::pair<std::int64_t, int>> progress; // position shown, lines then
    // Only the progress texts are kept, each reduced to the position shown.
    for (const auto& [shown, lineCount] : seen) {
        if (shown.rfind(head, 0) == 0) {
            progress.emplace_back(std::stoll(shown.substr(head.size())), lineCount);
        }
    }
    // Fewer than two progress texts would leave the rising-position check with nothing to compare.
    ASSERT_GE(progress.size(), 2u);
    const std::int64_t reachedAtTheEnd = progress.back().first;
    std::int64_t last = -1;
    for (const auto& [at, lineCount] : progress) {
        EXPECT_GE(at, last);
        EXPECT_LE(at, QFileInfo(large).size());
        last = at;
        // The numbers are added only after the workbook has been read through. Any pass that
        // already shows more lines must therefore be showing the final position.
        if (lineCount != linesBefore) {
            EXPECT_EQ(at, reachedAtTheEnd);
        }
    }
}
