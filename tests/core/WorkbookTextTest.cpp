// The cells' texts of .xlsx workbooks written by real writers (openpyxl, and Tarvel's own
// spreadsheet export through libxlsxwriter), the numbers the extractor's rule finds in them,
// and the workbooks refused for breaking a bound.
#include "core/extract/WorkbookText.h"
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "office/ExcelWorkbook.h"
#include "office/XlsxWriter.h"
#include "platform/text/Gbk.h"
#include "support/Workbooks.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace tarvel;

namespace {

class Descriptor {
public:
    explicit Descriptor(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << path;
    }
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

class Numbers : public core::ScanListener {
public:
    void examining(std::int64_t, std::int64_t) override {}
    void insideRun() override {}
    void accepted(std::string_view run) override { found.emplace_back(run); }
    std::vector<std::string> found;
};

// The whole text the workbook hands out, read in pieces of piece bytes.
std::string cellText(core::WorkbookText& book, std::size_t piece = 7)
{
    std::string text;
    std::vector<char> buffer(piece);
    for (std::size_t got; (got = book.read(buffer.data(), piece)) > 0;) {
        text.append(buffer.data(), got);
    }
    return text;
}

std::vector<std::string> numbersOf(const std::string& path)
{
    const Descriptor fd(path);
    const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd.get());
    EXPECT_NE(book, nullptr) << path;
    Numbers numbers;
    if (book != nullptr) {
        core::DigitRunScanner(11, 12).scanStream(
            [&](char* buffer, std::size_t capacity) { return book->read(buffer, capacity); }, numbers);
    }
    return numbers.found;
}

class WorkbookText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { files = std::make_unique<testsupport::Workbooks>(true); }
    static void TearDownTestSuite() { files.reset(); }
    static std::unique_ptr<testsupport::Workbooks> files;
};

std::unique_ptr<testsupport::Workbooks> WorkbookText::files;

} // namespace

TEST_F(WorkbookText, HandsOutEveryCellAsALineSheetBySheetInTheWorkbooksOrder)
{
    const Descriptor fd(files->localPath("book.xlsx"));
    const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd.get());
    ASSERT_NE(book, nullptr);
    // Inline strings as they are; whole numbers as their digits, 1.3700000001E10 included; a
    // number that is not whole as an empty line. The second sheet's part is sheet3.xml.
    EXPECT_EQ(cellText(*book), "张三\n13800138000\n13912345678\n"
                               "138 0013 8000\n+86 139-1234-5678\n13700000001\n"
                               "1380013\n8000\n\n"
                               "手机：15912345678；备用 0086-186-0797-2307\n18600000000\n"
                               "15000000002\n"
                               "15000000001\n");
    EXPECT_GT(book->archivePosition(), 0u);
    EXPECT_LE(book->archivePosition(), book->archiveSize());
}

TEST_F(WorkbookText, SharedStringsTakeTheirPlacesHoweverFarTheSheetsReadingHasRun)
{
    // The shared strings are read beside the sheets; the sheets' texts are held until they are
    // in, or until the bound: 0 waits for them before the first cell, 9 after the first cell
    // (a place of a string and a line end), and so on; the standard bound holds the whole
    // workbook.
    std::vector<std::size_t> bounds{core::WorkbookLimits{}.heldBytes};
    for (std::size_t held = 0; held <= 64; ++held) {
        bounds.push_back(held);
    }
    for (const std::size_t held : bounds) {
        SCOPED_TRACE(held);
        core::WorkbookLimits limits;
        limits.heldBytes = held;
        const Descriptor fd(files->localPath("shared.xlsx"));
        const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd.get(), limits);
        ASSERT_NE(book, nullptr);
        // A string of two runs less its phonetic guide; an index no string has as an empty line.
        EXPECT_EQ(cellText(*book), "13800138000\n1380013\n张三\n15000000001\n\n+86 139-1234-5678 \n"
                                   "13800138000\n"
                                   "备注\n13600000000\n");
    }
}

TEST_F(WorkbookText, TheExtractorFindsTheNumbersOfWorkbooksFromRealWriters)
{
    // Tarvel's own export: shared strings, one of them in two cells, and a second sheet.
    office::excel::Workbook exported;
    for (const auto& texts : std::vector<std::vector<const char*>>{
             {"手机", "13800138000", "+86 139-1234-5678", "13800138000"}, {"138 0013 8000", "北京 15000000001"}}) {
        auto sheet = std::make_shared<office::excel::Sheet>();
        sheet->name = "Sheet" + std::to_string(exported.sheets.size() + 1);
        int row = 1;
        for (const char* text : texts) {
            sheet->cells[{row++, 1}].text = platform::gbk::fromUtf8(text);
        }
        exported.sheets.push_back(sheet);
    }
    const QString exportPath = files->path(QStringLiteral("客户资料.xls"));
    office::excel::writeWorkbook(exported, exportPath);

    const struct {
        std::string path;
        std::vector<std::string> numbers;
    } cases[] = {
        {files->localPath("book.xlsx"), files->expected()},
        {QFile::encodeName(exportPath).toStdString(),
         {"13800138000", "13912345678", "13800138000", "13800138000", "15000000001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(numbersOf(c.path), c.numbers);
    }
}

TEST_F(WorkbookText, WholeNumbersAreWrittenAsTheirDigits)
{
    const struct {
        const char* value;
        const char* digits; // nullptr: no whole number
    } cases[] = {
        {"13800138000", "13800138000"},
        {"1.3800138E10", "13800138000"},
        {"1.3800138e+10", "13800138000"},
        {"13800138000.0", "13800138000"},
        {"0.13800138E11", "13800138000"},
        {"-1.5E3", "-1500"},
        {"1E20", "100000000000000000000"},
        {"0", "0"},
        {"0.0", "0"},
        {"13800138000.5", nullptr},
        {"1.38001380005E10", nullptr},
        {"2.5E-3", nullptr},
        {"1E400", nullptr},
        {"", nullptr},
        {"E5", nullptr},
        {"1.5E", nullptr},
        {"12abc", nullptr},
        {"#N/A", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string out = "x";
        EXPECT_EQ(core::appendWholeNumber(c.value, out), c.digits != nullptr);
        EXPECT_EQ(out, c.digits != nullptr ? std::string("x") + c.digits : "x");
    }
}

TEST_F(WorkbookText, RefusesAWorkbookThatBreaksABound)
{
    const core::WorkbookLimits standard;
    // book.xlsx holds 13 cells.
    core::WorkbookLimits twelveCells;
    twelveCells.cells = 12;
    const struct {
        const char* file;
        core::WorkbookLimits limits;
        const char* reason; // nullptr: read through
    } cases[] = {
        {"truncated.xlsx", standard, "the archive is damaged"},
        {"not-a-zip.xlsx", standard, "the archive is damaged"},
        {"external-entity.xlsx", standard, "xl/worksheets/sheet1.xml holds a document type declaration"},
        {"entity-expansion.xlsx", standard, "xl/workbook.xml holds a document type declaration"},
        {"strings-entity.xlsx", standard, "xl/sharedStrings.xml holds a document type declaration"},
        // Counted as it inflates: whether the headers tell the truth or claim 4 KiB.
        {"bomb.xlsx", standard, "xl/worksheets/sheet2.xml unpacks to more than 64 MiB"},
        {"bomb-lying.xlsx", standard, "xl/worksheets/sheet2.xml unpacks to more than 64 MiB"},
        {"strings-bomb.xlsx", standard, "xl/sharedStrings.xml unpacks to more than 64 MiB"},
        {"book.xlsx", twelveCells, "more than 12 cells"},
        {"book.xlsx", core::WorkbookLimits{standard.partBytes, 13}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Descriptor fd(files->localPath(c.file));
        std::string refused;
        try {
            const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd.get(), c.limits);
            ASSERT_NE(book, nullptr);
            cellText(*book, 1 << 16);
        } catch (const core::WorkbookError& error) {
            refused = error.what();
        }
        if (c.reason == nullptr) {
            EXPECT_EQ(refused, "");
        } else {
            EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
        }
    }
}

TEST_F(WorkbookText, AWorkbookLetGoWhileItsSharedStringsAreReadStopsTheirReading)
{
    // The wait for the strings lets the caller's messages through; a caller that gives up
    // there (its pace throws) lets the workbook go while the strings' thread still reads.
    struct GaveUp {};
    int paced = 0;
    const Descriptor fd(files->localPath("strings-bomb.xlsx"));
    EXPECT_THROW(
        {
            const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd.get(), {}, [&paced] {
                if (++paced == 2) {
                    throw GaveUp{};
                }
            });
            ASSERT_NE(book, nullptr);
            cellText(*book);
        },
        GaveUp);
    EXPECT_EQ(paced, 2);
}

TEST_F(WorkbookText, AnyOtherFileIsNoWorkbookAndIsLeftUnread)
{
    QFile empty(files->path(QStringLiteral("empty.xlsx")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Text under a workbook's name, a zip archive without xl/workbook.xml, CSV files.
    for (const char* file : {"text.xlsx", "stored.zip", "utf8.csv", "gbk.csv", "empty.xlsx"}) {
        SCOPED_TRACE(file);
        const Descriptor fd(files->localPath(file));
        EXPECT_EQ(core::WorkbookText::open(fd.get()), nullptr);
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    }
}
