// Customer lists as the programs people keep them in write them (tests/data/files, made by
// make-files.sh: LibreOffice, Gnumeric, SheetJS, exceljs; Unicode and GBK text) and the files
// Tarvel's own exports write, each read through both doors: 打开… on the real main window and
// tarvel-lookup --extract. One table: every file gives exactly its numbers in order, number
// cells and text cells alike, or is refused with its reason and gives none.
#include "ImportWindow.h"

#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"
#include "support/LookupTool.h"
#include "support/RecordingDialogs.h"
#include "tools/ExitStatus.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

#include <sstream>

using namespace tarvel;

namespace {

struct FileCase {
    QString path;
    std::vector<std::string> numbers;
    std::string refused; // words of the reason given, or empty when the file is read
};

QString filesFolder()
{
    return QStringLiteral(TARVEL_TEST_FILES);
}

// The rows of expected.tsv: the file, then its numbers parted by spaces, or "refused" and words
// of the reason.
std::vector<FileCase> committedFiles()
{
    std::vector<FileCase> cases;
    QFile table(filesFolder() + QStringLiteral("/expected.tsv"));
    if (!table.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << table.fileName().toStdString();
        return cases;
    }
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        FileCase c{filesFolder() + u'/' + QString::fromUtf8(fields.value(0)), {}, {}};
        if (fields.value(1) == "refused") {
            c.refused = fields.value(2).toStdString();
        } else {
            std::istringstream numbers(fields.value(1).toStdString());
            for (std::string number; numbers >> number;) {
                c.numbers.push_back(number);
            }
        }
        cases.push_back(c);
    }
    return cases;
}

// The status panel's text at the end of an import, in UTF-8.
std::string finished(std::size_t numbers, int files)
{
    return "完成! 添加 " + std::to_string(numbers) + " 个号码,来自 " + std::to_string(files) + " 个文件";
}

// The numbers of tarvel-lookup's rows, its header line left out.
std::vector<std::string> numbersOf(const QByteArray& out)
{
    std::vector<std::string> numbers;
    const QList<QByteArray> rows = out.split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].size() > 13) {
            numbers.push_back(rows[i].mid(1, 11).toStdString());
        }
    }
    return numbers;
}

class CustomerFiles : public importtest::ImportWindow {
protected:
    void SetUp() override
    {
        ImportWindow::SetUp();
        m_db = m_folder.makeDatabase(std::string(testsupport::kPlainSchema) +
                                     "insert into TMobile values (1300000, 1999999, 'P', 'C', 'T');");
    }

    // The files the result list's exports write of three rows: csv (GBK), 导出 CSV (UTF-8),
    // excel and Word.
    std::vector<FileCase> tarvelsOwnFiles()
    {
        const std::vector<std::string> numbers = {"13800138000", "15000000001", "18607972307"};
        for (const std::string& number : numbers) {
            addRow(number, {"北京市", "北京市", "中国移动"});
        }
        QAction* utf8 = nullptr;
        for (QAction* action : form->LVUsers->actions()) {
            if (action->text() == QStringLiteral("导出 CSV (UTF-8)")) {
                utf8 = action;
            }
        }
        std::vector<FileCase> cases;
        const auto save = [&](const char* name, const auto& command) {
            const QString path = m_folder.path(QString::fromUtf8(name));
            testsupport::dialogs().saveAnswers = {path};
            command();
            EXPECT_TRUE(QFile::exists(path)) << name;
            cases.push_back({path, numbers, {}});
        };
        save("客户资料.csv", [this] { QTest::mouseClick(form->suiButton14, Qt::LeftButton); });
        save("客户资料-utf8.csv", [utf8] {
            if (utf8 != nullptr) {
                utf8->trigger();
            }
        });
        save("客户资料.xls", [this] { QTest::mouseClick(form->suiButton8, Qt::LeftButton); });
        save("客户资料.doc", [this] { QTest::mouseClick(form->suiButton9, Qt::LeftButton); });
        testsupport::dialogs().boxes.clear();
        return cases;
    }

    // The file chosen by 打开… (Ctrl+O on the input list), as the user does: what the window
    // shows of a refusal comes through the application's message box for errors.
    void openInTheWindow(const QString& path)
    {
        testsupport::dialogs().boxes.clear();
        testsupport::dialogs().openAnswers = {{path}};
        QTest::keyClick(form->Memo1, Qt::Key_O, Qt::ControlModifier);
    }

    testsupport::ToolRun extract(const QString& path) const
    {
        return testsupport::runLookupTool(
            {QStringLiteral("--db"), m_db, QStringLiteral("--extract"), QStringLiteral("-q"), path});
    }

private:
    testsupport::FixtureFolder m_folder;
    QString m_db;
};

} // namespace

TEST_F(CustomerFiles, EveryFileGivesItsNumbersOrIsRefusedInTheWindowAndInTheTool)
{
    std::vector<FileCase> cases = committedFiles();
    for (FileCase& own : tarvelsOwnFiles()) {
        cases.push_back(std::move(own));
    }
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const bool read = c.refused.empty();

        form->Memo1->clear();
        openInTheWindow(c.path);
        EXPECT_EQ(lines(), c.numbers);
        EXPECT_EQ(platform::gbk::toUtf8(form->StatusBar1->panelText(1)), finished(c.numbers.size(), read ? 1 : 0));
        if (read) {
            EXPECT_TRUE(testsupport::dialogs().boxes.empty());
        } else {
            // One box, the application's for an error, naming the file and then the reason.
            const std::vector<testsupport::RecordedBox>& boxes = testsupport::dialogs().boxes;
            EXPECT_EQ(boxes.size(), 1u);
            const std::string message = boxes.empty() ? std::string() : platform::gbk::toUtf8(boxes[0].text);
            EXPECT_TRUE(!boxes.empty() && boxes[0].kind == testsupport::RecordedBox::Kind::Exception);
            const std::size_t named = message.find(c.path.toStdString() + ": ");
            EXPECT_NE(named, std::string::npos) << message;
            EXPECT_NE(message.find(c.refused, named), std::string::npos) << message;
        }

        const testsupport::ToolRun run = extract(c.path);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(numbersOf(run.out), c.numbers);
        if (read) {
            EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
        } else {
            EXPECT_EQ(run.status, tools::kExitIo);
            // One line, naming the file and then the reason.
            const std::string err = run.err.toStdString();
            const std::string named = "tarvel-lookup: " + c.path.toStdString() + ": ";
            EXPECT_EQ(err.rfind(named, 0), 0u) << err;
            EXPECT_NE(err.find(c.refused, named.size()), std::string::npos) << err;
            EXPECT_EQ(run.err.count('\n'), 1);
        }
    }
}

TEST_F(CustomerFiles, EveryFileInTheFolderIsInTheTable)
{
    QStringList inTable;
    for (const FileCase& c : committedFiles()) {
        inTable << QFileInfo(c.path).fileName();
    }
    // What makes the files and the table itself.
    const QStringList making = {QStringLiteral("*.sh"),   QStringLiteral("*.py"), QStringLiteral("*.js"),
                                QStringLiteral("*.json"), QStringLiteral("*.md"), QStringLiteral("*.tsv")};
    for (const QString& name : QDir(filesFolder()).entryList(QDir::Files)) {
        if (!QDir::match(making, name)) {
            EXPECT_TRUE(inTable.contains(name)) << name.toStdString();
        }
    }
    EXPECT_FALSE(inTable.isEmpty());
}
