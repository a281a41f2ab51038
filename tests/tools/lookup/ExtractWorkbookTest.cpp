// tarvel-lookup --extract over workbooks and CSV files: the cells' numbers looked up in the
// workbook's order, a workbook known by its bytes whatever its name, and a workbook refused as
// an input that cannot be read, naming it.
#include "support/LookupTool.h"
#include "support/Workbooks.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

class ExtractWorkbook : public ::testing::Test {
protected:
    static void SetUpTestSuite() { files = std::make_unique<Workbooks>(true); }
    static void TearDownTestSuite() { files.reset(); }

    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kPlainSchema) +
                                   "insert into TMobile values (1300000, 1999999, 'P', 'C', 'T');");
    }

    ToolRun extract(const QStringList& names) const
    {
        QStringList arguments{QStringLiteral("--db"), m_db, QStringLiteral("--extract"), QStringLiteral("-q")};
        for (const QString& name : names) {
            arguments.append(files->path(name));
        }
        return runLookupTool(arguments);
    }

    // The numbers of the output's rows.
    static std::vector<std::string> numbersOf(const QByteArray& out)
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

    static std::unique_ptr<Workbooks> files;
    FixtureFolder folder;

private:
    QString m_db;
};

std::unique_ptr<Workbooks> ExtractWorkbook::files;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(ExtractWorkbook, TakesTheNumbersOfEachInputInOrder)
{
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
        const ToolRun run = extract({QStringLiteral("utf8.csv"), name});
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, tools::kExitIo);
        // One line, naming the file and then the reason.
        const std::string line =
            QStringLiteral("tarvel-lookup: %1: %2").arg(files->path(name), QString::fromUtf8(c.reason)).toStdString();
        EXPECT_EQ(run.err.toStdString().rfind(line, 0), 0u) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1);
        if (c.beforeOutput) {
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}
