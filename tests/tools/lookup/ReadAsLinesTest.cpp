// tarvel-lookup without --extract: a text is read as its lines, while a file whose lines are not
// its bytes (a spreadsheet, a document, UTF-16, a program) is refused before anything is
// written, naming it and pointing to --extract.
#include "support/Documents.h"
#include "support/LookupTool.h"
#include "support/Workbooks.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

class ReadAsLines : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        workbooks = std::make_unique<Workbooks>();
        documents = std::make_unique<Documents>();
    }
    static void TearDownTestSuite()
    {
        workbooks.reset();
        documents.reset();
    }

    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kPlainSchema) +
                                   "insert into TMobile values (1300000, 1999999, 'P', 'C', 'T');");
    }

    ToolRun lookup(const QStringList& paths) const
    {
        return runLookupTool(QStringList{QStringLiteral("--db"), m_db, QStringLiteral("-q")} + paths);
    }

    static std::unique_ptr<Workbooks> workbooks;
    static std::unique_ptr<Documents> documents;
    FixtureFolder folder;

private:
    QString m_db;
};

std::unique_ptr<Workbooks> ReadAsLines::workbooks;
std::unique_ptr<Documents> ReadAsLines::documents;

} // namespace

TEST_F(ReadAsLines, AFileWhoseLinesAreNotItsBytesIsRefusedPointingToExtract)
{
    const struct {
        QString path;
        const char* refused; // the reason after the name, or nullptr for a file read
        int rows;            // rows written when read
    } cases[] = {
        {workbooks->path(QStringLiteral("book.xlsx")), "a spreadsheet; its numbers are read with --extract", 0},
        // The same bytes under a text's name.
        {workbooks->path(QStringLiteral("book.txt")), "a spreadsheet; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("客户.ods")), "a spreadsheet; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("letter.docx")), "a document; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("letter.odt")), "a document; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("utf16le-bom.txt")), "a UTF-16 text; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("utf16be.txt")), "a UTF-16 text; its numbers are read with --extract", 0},
        {documents->path(QStringLiteral("scan.pdf")),
         "not a text, spreadsheet or document file; read neither as lines nor with --extract", 0},
        {documents->path(QStringLiteral("archive.zip")),
         "not a text, spreadsheet or document file; read neither as lines nor with --extract", 0},
        // Texts are read as they were: a row per line that gives a key (not the heading).
        {workbooks->path(QStringLiteral("utf8.csv")), nullptr, 2},
        {workbooks->path(QStringLiteral("gbk.csv")), nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ToolRun run = lookup({c.path});
        EXPECT_FALSE(run.crashed);
        if (c.refused == nullptr) {
            EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
            // The header and a row per line.
            EXPECT_EQ(run.out.count('\n'), c.rows + 1) << run.out.toStdString();
        } else {
            EXPECT_EQ(run.status, tools::kExitIo);
            EXPECT_EQ(run.err.toStdString(), "tarvel-lookup: " + c.path.toStdString() + ": " + c.refused + "\n");
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}

TEST_F(ReadAsLines, ARefusedFileAmongTextsStopsTheRunBeforeAnythingIsWritten)
{
    const QString csv = workbooks->path(QStringLiteral("utf8.csv"));
    const QString book = workbooks->path(QStringLiteral("book.xlsx"));
    const ToolRun run = lookup({csv, book});
    EXPECT_EQ(run.status, tools::kExitIo);
    EXPECT_EQ(run.err.toStdString(),
              "tarvel-lookup: " + book.toStdString() + ": a spreadsheet; its numbers are read with --extract\n");
    EXPECT_TRUE(run.out.isEmpty());
}
