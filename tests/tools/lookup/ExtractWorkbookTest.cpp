// tarvel-lookup --extract over workbooks, documents and text files: the cells' and paragraphs'
// numbers looked up in the file's order, a file known by its bytes whatever its name, and a file
// refused as an input that cannot be read, naming it.
#include "support/Documents.h"
#include "support/LookupTool.h"
#include "support/Workbooks.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

// The workbooks and documents are written once for the whole suite, not once per test.
class ExtractWorkbook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // true asks for the bomb workbooks, which the refusal test reads as bomb.xlsx.
        files = std::make_unique<Workbooks>(true);
        documents = std::make_unique<Documents>();
    }
    static void TearDownTestSuite()
    {
        // Destroying each helper destroys its QTemporaryDir, which by default removes the folder
        // and what it holds.
        files.reset();
        documents.reset();
    }

    void SetUp() override
    {
        // Each test gets its own database with one range, 1300000 to 1999999. Every extracted
        // number from 13 to 19 then gives a row with P, C and T.
        m_db = folder.makeDatabase(std::string(kPlainSchema) +
                                   "insert into TMobile values (1300000, 1999999, 'P', 'C', 'T');");
    }

    // Turns the fixture names into paths inside the Workbooks folder.
    ToolRun extract(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names) {
            paths.append(files->path(name));
        }
        return extractFrom(paths);
    }
    ToolRun extractFrom(const QStringList& paths) const
    {
        // The input paths follow the options, in the order given.
        return runLookupTool(
            QStringList{QStringLiteral("--db"), m_db, QStringLiteral("--extract"), QStringLiteral("-q")} + paths);
    }

    // The numbers of the output's rows.
    static std::vector<std::string> numbersOf(const QByteArray& out)
    {
        std::vector<std::string> numbers;
        const QList<QByteArray> rows = out.split('\n');
        // Starts at 1 to skip the header. A row like "13800138000","P","C","T" is longer than 13
        // bytes, while the empty element after the last newline is not. mid(1, 11) takes the
        // eleven digits after the opening quote.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (rows[i].size() > 13) {
                numbers.push_back(rows[i].mid(1, 11).toStdString());
            }
        }
        return numbers;
    }

    static std::unique_ptr<Workbooks> files;
    static std::unique_ptr<Documents> documents;
    FixtureFolder folder;

private:
    QString m_db;
};

std::unique_ptr<Workbooks> ExtractWorkbook::files;
std::unique_ptr<Documents> ExtractWorkbook::documents;

// Joins expected lists in order. a is taken by value, so neither operand changes.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(ExtractWorkbook, TakesTheNumbersOfEachInputInOrder)
{
    // Both CSVs give the same three numbers. The repeated 13800138000 is expected twice, so
    // duplicates must not be dropped.
    const std::vector<std::string> csv = {"13800138000", "13912345678", "13800138000"};
    const struct {
        QStringList inputs;
        std::vector<std::string> numbers;
    } cases[] = {
        {{QStringLiteral("book.xlsx")}, files->expected()},
        {{QStringLiteral("book.txt")}, files->expected()},
        {{QStringLiteral("utf8.csv")}, csv},
        {{QStringLiteral("gbk.csv")}, csv},
        {{QStringLiteral("text.xlsx")}, {"13500000000"}},
        {{QStringLiteral("gbk.csv"), QStringLiteral("book.xlsx"), QStringLiteral("text.xlsx")},
         csv + files->expected() + std::vector<std::string>{"13500000000"}},
    };
    // The last case reads three inputs, and its numbers are expected to follow one another in
    // argument order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs.join(u' ').toStdString());
        const ToolRun run = extract(c.inputs);
        EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
        EXPECT_EQ(numbersOf(run.out), c.numbers);
    }
}

TEST_F(ExtractWorkbook, ARefusedWorkbookIsAnInputThatCannotBeRead)
{
    const struct {
        const char* file;
        const char* reason;
        bool beforeOutput; // found when the inputs are opened, before anything is written
    } cases[] = {
        {"truncated.xlsx", "the archive is damaged", true},
        {"not-a-zip.xlsx", "the archive is damaged", true},
        {"entity-expansion.xlsx", "the part xl/workbook.xml holds a document type declaration", true},
        {"external-entity.xlsx", "the part xl/worksheets/sheet1.xml holds a document type declaration", false},
        {"bomb.xlsx", "the part xl/worksheets/sheet2.xml unpacks to more than 64 MiB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromUtf8(c.file);
        // utf8.csv comes first, so a readable input comes before the refused one. This is why
        // output may exist when the refusal is found late.
        const ToolRun run = extract({QStringLiteral("utf8.csv"), name});
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, tools::kExitIo);
        // One line, naming the file and then the reason.
        const std::string line =
            QStringLiteral("tarvel-lookup: %1: %2").arg(files->path(name), QString::fromUtf8(c.reason)).toStdString();
        // rfind(line, 0) == 0 checks that the message starts with the line. The newline count then
        // keeps the whole message to one line.
        EXPECT_EQ(run.err.toStdString().rfind(line, 0), 0u) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1);
        // Sheet parts are refused only when they are read. By then utf8.csv's rows may already be
        // written, so empty output is checked only for files refused on opening.
        if (c.beforeOutput) {
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}

TEST_F(ExtractWorkbook, EachDocumentSpreadsheetAndTextIsReadByItsBytesOrRefused)
{
    // A case with refused set to nullptr must be read and give its numbers. Any other case must be
    // refused with exactly that reason.
    for (const Documents::File& c : Documents::cases()) {
        SCOPED_TRACE(c.name);
        const QString path = documents->path(QString::fromUtf8(c.name));
        const ToolRun run = extractFrom({path});
        EXPECT_FALSE(run.crashed);
        if (c.refused == nullptr) {
            EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
            EXPECT_EQ(numbersOf(run.out), c.numbers);
        } else {
            // Refused as the inputs are opened: one line naming it, nothing written.
            EXPECT_EQ(run.status, tools::kExitIo);
            // Unlike the workbook test, the message must match exactly, newline included.
            EXPECT_EQ(run.err.toStdString(), "tarvel-lookup: " + path.toStdString() + ": " + c.refused + "\n");
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}
