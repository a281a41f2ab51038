// Files told by their bytes whatever their names, and what each reader hands out: an
// OpenDocument spreadsheet's cells (repeated rows and cells counted as they repeat, empty ones
// costing nothing), an OpenDocument text's and a Word document's paragraphs, UTF-16 text as
// UTF-8; and the files refused, with their reasons.
#include "core/extract/FileText.h"
#include "core/extract/Utf16Text.h"
#include "platform/text/Gbk.h"
#include "support/Documents.h"
#include "support/Workbooks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace tarvel;
using testsupport::Documents;
using Kind = core::FileText::Kind;

namespace {

// Test fixture for the suite. The Documents and Workbooks helpers are built once and shared by
// every test through static pointers. Each test object has its own temporary directory, so the
// files one test writes never collide with another's.
class FileText : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. After it, documents and workbooks are non-null for
    // every test body until TearDownTestSuite resets them.
    static void SetUpTestSuite()
    {
        documents = std::make_unique<Documents>();
        workbooks = std::make_unique<testsupport::Workbooks>();
    }
    // Destroys the shared helpers after the suite's last test. Nothing may use documents or
    // workbooks after this point.
    static void TearDownTestSuite()
    {
        documents.reset();
        workbooks.reset();
    }

    // Writes bytes to a file of the test's own; its path.
    std::string file(const std::string& bytes)
    {
        // File names are a running count, 1, 2, 3 and so on, with no extension. A test's earlier
        // paths therefore stay valid, and only the bytes can tell a reader what kind of file it
        // holds. QTemporaryDir removes the files when the fixture is destroyed.
        const QString path = m_dir.filePath(QString::number(++m_files));
        QFile out(path);
        // A failed open is only an expectation failure: the test goes on, and the path handed back
        // names a file that was not written.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Converts the QString path to the local 8-bit file name that ::open in Descriptor takes.
        return QFile::encodeName(path).toStdString();
    }

    // Static so the helpers are set up once per suite rather than once per test. Tests reach them
    // as documents-> and workbooks->.
    static std::unique_ptr<Documents> documents;
    static std::unique_ptr<testsupport::Workbooks> workbooks;

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Out-of-class definitions of the static members. Both hold null until SetUpTestSuite runs.
std::unique_ptr<Documents> FileText::documents;
std::unique_ptr<testsupport::Workbooks> FileText::workbooks;

// Owns one raw file descriptor: opened read-only with close-on-exec, and closed when the object
// goes. Copying is deleted so no two objects close the same descriptor.
class Descriptor {
public:
    explicit Descriptor(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        // If the open fails, m_fd holds -1. The failure is reported with the path, and the -1 is
        // still handed to openFileText.
        EXPECT_GE(m_fd, 0) << path;
    }
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Lends the descriptor without giving up ownership. The caller must not close it.
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The whole text a reader hands out, read in pieces of piece bytes.
std::string textOf(core::CellText& text, std::size_t piece = 7)
{
    // Collects the reader's output in pieces of at most piece bytes. The small default of 7
    // spreads a line, and even a single multibyte character, over several read calls.
    std::string all;
    std::vector<char> buffer(piece);
    // A read returning 0 ends the text. Each call appends exactly the got bytes that were written
    // into the buffer.
    for (std::size_t got; (got = text.read(buffer.data(), piece)) > 0;) {
        all.append(buffer.data(), got);
    }
    return all;
}

// The file's kind and its whole text, or the reason it is refused.
struct Outcome {
    // Left empty when openFileText itself throws. It is set when the refusal comes later, while
    // the text is being read, because kind is stored before textOf runs.
    std::optional<Kind> kind;
    std::string text;
    std::string refused;
};

// Opens the path, tells its kind under the given limits, and reads its whole text in pieces. A
// WorkbookError, whether thrown on opening or while reading, becomes refused; any other exception
// escapes to gtest.
Outcome read(const std::string& path, const core::WorkbookLimits& limits = {}, std::size_t piece = 7)
{
    const Descriptor fd(path);
    Outcome outcome;
    try {
        // Default limits come from WorkbookLimits{}. The tests below raise or lower single fields
        // of it to move one bound at a time.
        core::FileText file = core::openFileText(fd.get(), limits);
        outcome.kind = file.kind;
        // A null text leaves outcome.text empty even though the kind is known.
        if (file.text != nullptr) {
            outcome.text = textOf(*file.text, piece);
        }
        // Telling the kind and reading the text must not move the descriptor's file offset. That
        // offset is shared with every other user of the descriptor.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0) << "the offset is left where it was";
    } catch (const core::WorkbookError& error) {
        outcome.refused = error.what();
    }
    return outcome;
}

// Builds at bytes of 'a', then eleven digits, then one NUL, so the NUL sits at offset at + 11. For
// example, withNulAt(64 * 1024) puts it at 65547, past the first 65536 bytes. withNulAt(64 * 1024
// - 12) puts it at 65535, the last byte of those 65536.
std::string withNulAt(std::size_t at)
{
    std::string bytes(at, 'a');
    bytes += "13800138000";
    bytes += '\0';
    return bytes;
}

} // namespace

// Every case is written under a numeric name with no extension. The kind told therefore rests on
// the bytes alone.
TEST_F(FileText, TellsEachFileByItsBytes)
{
    // The UTF-8 text that the plain UTF-16 cases encode; their converted output must equal it.
    const std::string utf16 = Documents::utf16Text();
    // A list in Chinese, 一 (U+4E00) among its characters: a zero byte on the other side now
    // and then.
    std::string chinese;
    // Forty copies of one line, each holding 一 several times. Encoded as UTF-16 without a
    // byte-order mark, the file carries zero bytes, yet it must still be told as UTF-16 text
    // rather than refused.
    for (int line = 0; line < 40; ++line) {
        chinese += "客户一 北京市朝阳区建国路一号院一单元 13800138000\n";
    }
    // The refusal message expected for anything that is none of the readable kinds.
    const std::string notRead = "not a text, spreadsheet or document file";
    // A kind of nullopt means the file is refused. An empty reason matches any message, because
    // find("") returns 0 on every string.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<Kind> kind; // nothing: refused
        std::string reason;       // when refused; empty: any reason
    } cases[] = {
        {"empty", "", Kind::Text, ""},
        {"UTF-8", "张三 13800138000\n", Kind::Text, ""},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF张三 13800138000\n", Kind::Text, ""},
        {"GBK", platform::gbk::fromUtf8("张三 13800138000\r\n"), Kind::Text, ""},
        {"Tarvel's own document (RTF)", "{\\rtf1\\ansi\\ansicpg936 13800138000\\par}", Kind::Text, ""},
        {"a NUL past the first 64 KiB", withNulAt(std::size_t{64} * 1024), Kind::Text, ""},
        {"UTF-16 LE with a byte-order mark", Documents::utf16(utf16, false, true), Kind::Utf16Text, ""},
        {"UTF-16 BE with a byte-order mark", Documents::utf16(utf16, true, true), Kind::Utf16Text, ""},
        {"UTF-16 LE", Documents::utf16(utf16, false, false), Kind::Utf16Text, ""},
        {"UTF-16 BE", Documents::utf16(utf16, true, false), Kind::Utf16Text, ""},
        {"UTF-16 LE, Chinese", Documents::utf16(chinese, false, false), Kind::Utf16Text, ""},
        {"UTF-16 BE, Chinese", Documents::utf16(chinese, true, false), Kind::Utf16Text, ""},
        {"an .ods", Documents::openDocument("application/vnd.oasis.opendocument.spreadsheet", "<a/>"), Kind::Workbook,
         ""},
        {"an .odt", Documents::openDocument("application/vnd.oasis.opendocument.text", "<a/>"), Kind::Document, ""},
        {"a .docx", Documents::wordDocument("<a/>"), Kind::Document, ""},
        {"a NUL in the first 64 KiB", withNulAt(64 * 1024 - 12), std::nullopt, notRead},
        {"a PNG image", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), std::nullopt, notRead},
        {"an ELF program",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                     16),
         std::nullopt, notRead},
        {"a zip archive of another kind", Documents::zip({{"readme.txt", "13800138000"}}), std::nullopt, notRead},
        {"an OpenDocument drawing", Documents::openDocument("application/vnd.oasis.opendocument.graphics", "<a/>"),
         std::nullopt, notRead},
        {"a damaged zip archive", "PK\x03\x04 13800138000 is no archive\n", std::nullopt, "the archive is damaged"},
        // A compound file holding no workbook, as a Word 97 document is.
        {"a compound file", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'), std::nullopt, ""},
    };
    // Each case writes a fresh file and reads it with default limits, in pieces of 7 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = read(file(c.bytes));
        // The refusal message is printed when the kind differs, so a wrong refusal shows its
        // reason.
        EXPECT_EQ(outcome.kind, c.kind) << outcome.refused;
        EXPECT_NE(outcome.refused.find(c.reason), std::string::npos) << outcome.refused;
        // Only UTF-16 cases longer than a lone byte-order mark have their converted text compared.
        // The two Chinese cases must give back the chinese list, the others the utf16 text.
        if (c.kind == Kind::Utf16Text && c.bytes.size() > 2) {
            EXPECT_EQ(outcome.text,
                      c.what == std::string("UTF-16 LE, Chinese") || c.what == std::string("UTF-16 BE, Chinese")
                          ? chinese
                          : utf16);
        }
    }

    // The .xlsx reader's workbooks, and what is no regular file: read as it streams.
    EXPECT_EQ(read(workbooks->localPath("book.txt")).kind, Kind::Workbook);
    // A pipe is no regular file. Nothing is written to it and its write end stays open, so a
    // blocking read of it would not return. openFileText is expected to return Text here anyway,
    // leaving the stream to be read later.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(core::openFileText(ends[0]).kind, Kind::Text);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Each cell or paragraph a reader hands out ends in "\n". Texts inside a cell keep their own
// spaces and tabs.
TEST_F(FileText, EachReaderHandsOutALinePerCellOrParagraph)
{
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        // Whole numbers as their digits whatever is shown, other numbers nothing (a fraction
        // shown holds digits that are no number); texts as shown, less the comment; a repeated
        // row's repeated cell four times; the million empty rows nothing.
        {"客户.ods", "张三\n13800138000\n手机 139-1234-5678\n15000000001\n"
                     "1\n13800138000\n备注\n1380013 8000\tx\n18600000000\n"
                     "15900000000\n15900000000\n15900000000\n15900000000\n"
                     "+86 186-0797-2307\n"},
        // The note's paragraph on a line of its own and its mark left out; no deleted text,
        // comment or empty paragraph.
        {"letter.odt", "客户名单\n张三 13800138000\n备用 13912345678\n，李四   +86 186-0797-2307\n"
                       "王五 138 0013 8000\n1380013\n8000\n15000000001\n15900000000\n尾\t18600000000\n"},
        // Runs joined, tab stops no tabs; no deleted text or field code; the text box once.
        {"letter.docx", "张三 13800138000\n李四\t+86 139-1234-5678\n15000000001\n1\n1380013\n8000\n15900000000\n"
                        "框前\n18600000000\n框后\n"},
        {"utf16le-bom.txt", Documents::utf16Text()},
        {"utf16be.txt", Documents::utf16Text()},
    };
    // Each fixture must be read whole: no refusal, and exactly the expected text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome outcome = read(documents->localPath(c.file));
        EXPECT_EQ(outcome.refused, "");
        EXPECT_EQ(outcome.text, c.text);
    }
}

// The cells bound counts the cells that give a text, each repetition included.
TEST_F(FileText, RepeatedRowsAndCellsCountAsTheyRepeatAndEmptyOnesCostNothing)
{
    // 客户.ods holds 12 cells that give a text, four of them by repetition, and rows and
    // columns of empty cells by the million.
    const std::string ods = documents->localPath("客户.ods");
    // 12 cells pass and 11 are refused, so a count equal to the bound is allowed. The message
    // embeds the bound.
    core::WorkbookLimits twelve;
    twelve.cells = 12;
    EXPECT_EQ(read(ods, twelve).refused, "");
    core::WorkbookLimits eleven;
    eleven.cells = 11;
    EXPECT_NE(read(ods, eleven).refused.find("the workbook holds more than 11 cells"), std::string::npos);

    // A row of two cells, one repeated three times, the row a million times.
    const std::string million = file(Documents::openDocument(
        "application/vnd.oasis.opendocument.spreadsheet",
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
        R"(<table:table><table:table-row table:number-rows-repeated="1000000">)"
        R"(<table:table-cell table:number-columns-repeated="3" office:value-type="float" office:value="13800138000">)"
        R"(<text:p>13800138000</text:p></table:table-cell><table:table-cell><text:p>x</text:p></table:table-cell>)"
        R"(</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)"));
    // One row of 3 + 1 cells, repeated a million times, gives 4,000,000 cells, exactly this bound.
    core::WorkbookLimits fourMillion;
    fourMillion.cells = 4'000'000;
    // Read in 64 KiB pieces, because the text runs to tens of megabytes.
    const Outcome all = read(million, fourMillion, 1 << 16);
    EXPECT_EQ(all.refused, "");
    // Each row gives three copies of "13800138000\n" (12 bytes each) plus "x\n" (2 bytes), 38
    // bytes in all. A million rows give 38,000,000 bytes.
    EXPECT_EQ(all.text.size(), std::size_t{1'000'000} * (3 * 12 + 2));
    // The first 38 bytes are the first row whole: the repeated cell three times, then x.
    EXPECT_EQ(all.text.substr(0, 38), "13800138000\n13800138000\n13800138000\nx\n");
    core::WorkbookLimits fewer;
    fewer.cells = 3'999'999;
    // One cell fewer than the workbook holds is refused. The message prints the bound with
    // thousands separators.
    EXPECT_NE(read(million, fewer).refused.find("the workbook holds more than 3,999,999 cells"), std::string::npos);
    // A repeated row is held as its text: bounded.
    core::WorkbookLimits held;
    // 13 held bytes are refused and 14 are accepted. 14 matches one copy of "13800138000\n" (12
    // bytes) plus "x\n" (2 bytes), not the row's 38 expanded bytes.
    held.heldBytes = 13;
    EXPECT_NE(read(million, held).refused.find("a repeated row or cell holds more than"), std::string::npos);
    held.heldBytes = 14;
    EXPECT_EQ(read(million, held, 1 << 16).refused, "");
}

TEST_F(FileText, RefusesADocumentThatBreaksABound)
{
    const std::string spreadsheet = "application/vnd.oasis.opendocument.spreadsheet";
    // An internal entity standing for the digits. A part holding a DOCTYPE is refused by name
    // rather than having the entity expanded.
    const std::string dtd = R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "13800138000">]><a>&e;</a>)";
    std::string cut = Documents::openDocument(spreadsheet, Documents::odsContent());
    // A zip archive's central directory lies at its end. Cutting the file in half loses it, which
    // the reader reports as a damaged archive.
    cut.resize(cut.size() / 2);
    core::WorkbookLimits small;
    // The bound is 1000 bytes, yet the message reads "more than 0 MiB": the bound is printed in
    // whole MiB, rounded down.
    small.contentBytes = 1000;
    const struct {
        const char* what;
        std::string bytes;
        core::WorkbookLimits limits;
        const char* reason;
    } cases[] = {
        {"a document type declaration",
         Documents::openDocument(spreadsheet, dtd),
         {},
         "the part content.xml holds a document type declaration"},
        {"in a Word document",
         Documents::wordDocument(dtd),
         {},
         "the part word/document.xml holds a document type declaration"},
        {"no content", Documents::zip({{"mimetype", spreadsheet}}), {}, "the archive lacks the part content.xml"},
        {"content past its bound", Documents::openDocument(spreadsheet, Documents::odsContent()), small,
         "the part content.xml unpacks to more than 0 MiB"},
        {"a text past its bound", Documents::wordDocument(Documents::docxDocument()), small,
         "the part word/document.xml unpacks to more than 0 MiB"},
        {"ill-formed",
         Documents::wordDocument("<w:document><w:p></w:document>"),
         {},
         "the part word/document.xml is not well-formed XML"},
        {"cut short", cut, {}, "the archive is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second read only builds the failure message; it writes another copy of the file and
        // reads that.
        EXPECT_NE(read(file(c.bytes), c.limits).refused.find(c.reason), std::string::npos)
            << read(file(c.bytes), c.limits).refused;
    }
}

TEST_F(FileText, APartWhoseBytesDisagreeWithTheirChecksumIsRefused)
{
    // A small part ends inside the first read of it, where libzip does not compare its
    // checksum; a large one takes many reads.
    std::string rows;
    std::string paragraphs;
    // 20,000 rows and 20,000 paragraphs make the sheet and the Word part large enough to take many
    // reads.
    for (int i = 1; i <= 20000; ++i) {
        rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) +
                "\" t=\"inlineStr\"><is><t>13800138000</t></is></c></row>";
        paragraphs += "<w:p><w:r><w:t>13800138000</w:t></w:r></w:p>";
    }
    const std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                              R"(<sheetData>)";
    // 64 KiB, what one read inflates.
    std::string oneRead = sheet + R"(<row r="1"><c r="A1"><v>13800138000</v></c></row></sheetData>)";
    // Pads with spaces so the whole sheet is exactly 65536 bytes. That is the header and one row,
    // plus the spaces, plus the 12 bytes of "</worksheet>".
    oneRead += std::string(65536 - oneRead.size() - std::string("</worksheet>").size(), ' ') + "</worksheet>";
    const std::string document =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    const struct {
        const char* what;
        std::string bytes;
        const char* part;
    } cases[] = {
        {"a small sheet",
         Documents::workbook(sheet + R"(<row r="1"><c r="A1"><v>13800138000</v></c></row></sheetData></worksheet>)"),
         "xl/worksheets/sheet1.xml"},
        {"a large sheet", Documents::workbook(sheet + rows + "</sheetData></worksheet>"), "xl/worksheets/sheet1.xml"},
        {"a sheet of one whole read", Documents::workbook(oneRead), "xl/worksheets/sheet1.xml"},
        {"the workbook's list of sheets",
         Documents::workbook(sheet + R"(<row r="1"><c r="A1"><v>13800138000</v></c></row></sheetData></worksheet>)"),
         "xl/workbook.xml"},
        {"an .ods", Documents::openDocument("application/vnd.oasis.opendocument.spreadsheet", Documents::odsContent()),
         "content.xml"},
        {"an .odt", Documents::openDocument("application/vnd.oasis.opendocument.text", Documents::odtContent()),
         "content.xml"},
        {"a small Word document", Documents::wordDocument(Documents::docxDocument()), "word/document.xml"},
        {"a large Word document", Documents::wordDocument(document + paragraphs + "</w:body></w:document>"),
         "word/document.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The untouched archive must read without refusal and give the digits, so a later refusal
        // comes from the checksum alone.
        const Outcome intact = read(file(c.bytes), {}, 1 << 16);
        EXPECT_EQ(intact.refused, "");
        EXPECT_NE(intact.text.find("13800138000"), std::string::npos);
        // Documents::withCrcAltered makes the named part's bytes disagree with its stored
        // checksum. Small, exactly-one-read and large parts are all refused, each naming its part.
        const Outcome altered = read(file(Documents::withCrcAltered(c.bytes, c.part)), {}, 1 << 16);
        EXPECT_NE(altered.refused.find(std::string("the part ") + c.part + " does not agree with its checksum"),
                  std::string::npos)
            << altered.refused;
    }
}

TEST_F(FileText, APartNestingItsElementsMoreThan256DeepIsRefused)
{
    // depth elements nested in the root of the part, before its end tag: the deepest of them
    // 1 + depth deep.
    const auto nested = [](std::string part, int depth) {
        // Builds depth empty, nested x elements. They are inserted before the last "</" of the
        // part, which is its root's end tag.
        std::string elements;
        for (int i = 0; i < depth; ++i) {
            elements += "<x>";
        }
        for (int i = 0; i < depth; ++i) {
            elements += "</x>";
        }
        // With depth 255 the deepest x is 256 deep and is accepted; with 256 it is 257 deep and is
        // refused.
        return part.insert(part.rfind("</"), elements);
    };
    const std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                              R"(<sheetData><row r="1"><c r="A1"><v>13800138000</v></c></row></sheetData>)"
                              R"(</worksheet>)";
    const std::string spreadsheet = "application/vnd.oasis.opendocument.spreadsheet";
    const std::string text = "application/vnd.oasis.opendocument.text";
    // All four builders share one std::function type, so the case table can refer to each of them
    // through a single member type.
    const std::function<std::string(const std::string&)> asSheet = [](const std::string& part) {
        return Documents::workbook(part);
    };
    const std::function<std::string(const std::string&)> asOds = [&](const std::string& content) {
        return Documents::openDocument(spreadsheet, content);
    };
    const std::function<std::string(const std::string&)> asOdt = [&](const std::string& content) {
        return Documents::openDocument(text, content);
    };
    const std::function<std::string(const std::string&)> asDocx = &Documents::wordDocument;
    const struct {
        const char* what;
        // A reference to a local std::function. It stays valid because the functions outlive the
        // loop below.
        const std::function<std::string(const std::string&)>& file;
        std::string part;
        const char* name;
    } cases[] = {
        {"a sheet", asSheet, sheet, "xl/worksheets/sheet1.xml"},
        {"an .ods", asOds, Documents::odsContent(), "content.xml"},
        {"an .odt", asOdt, Documents::odtContent(), "content.xml"},
        {"a Word document", asDocx, Documents::docxDocument(), "word/document.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome deepest = read(file(c.file(nested(c.part, 255))), {}, 1 << 16);
        EXPECT_EQ(deepest.refused, "");
        EXPECT_NE(deepest.text.find("13800138000"), std::string::npos);
        // The empty nested elements add no text: the output must equal that of the part without
        // them.
        EXPECT_EQ(deepest.text, read(file(c.file(c.part)), {}, 1 << 16).text);
        const Outcome deeper = read(file(c.file(nested(c.part, 256))), {}, 1 << 16);
        EXPECT_NE(deeper.refused.find(std::string("the part ") + c.name + " nests its elements more than 256 deep"),
                  std::string::npos)
            << deeper.refused;
    }
}

TEST_F(FileText, AnArchiveOfMoreThan100000EntriesIsRefused)
{
    // Empty entries after the parts that make the file what it is.
    const auto fillers = [](int count) {
        // Entries named filler/0, filler/1, and so on, each with empty content.
        std::vector<std::pair<std::string, std::string>> entries;
        entries.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            entries.emplace_back("filler/" + std::to_string(i), "");
        }
        return entries;
    };
    const auto wordDocument = [&](int entries) {
        std::vector<std::pair<std::string, std::string>> all{{"word/document.xml", Documents::docxDocument()}};
        // word/document.xml plus entries - 1 fillers makes an archive of exactly entries entries.
        const auto more = fillers(entries - 1);
        all.insert(all.end(), more.begin(), more.end());
        return Documents::zip(all);
    };
    const std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                              R"(<sheetData><row r="1"><c r="A1"><v>13800138000</v></c></row></sheetData>)"
                              R"(</worksheet>)";
    // The bound is 100,000 entries and is inclusive: 100,000 are read, 100,001 are refused, for a
    // workbook and a Word document alike.
    const char* const refused = "the archive holds more than 100,000 entries";
    const struct {
        const char* what;
        std::string bytes;
        const char* reason; // nullptr: read
    } cases[] = {
        {"a workbook of 100,000 entries", Documents::workbook(sheet, fillers(100000 - 3)), nullptr},
        {"a workbook of 100,001 entries", Documents::workbook(sheet, fillers(100001 - 3)), refused},
        {"a Word document of 100,000 entries", wordDocument(100000), nullptr},
        {"a Word document of 100,001 entries", wordDocument(100001), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = read(file(c.bytes), {}, 1 << 16);
        if (c.reason == nullptr) {
            EXPECT_EQ(outcome.refused, "");
            EXPECT_NE(outcome.text.find("13800138000"), std::string::npos);
        } else {
            EXPECT_NE(outcome.refused.find(c.reason), std::string::npos) << outcome.refused;
        }
    }
}

TEST_F(FileText, AWorkbookNamingASheetTwiceOrMoreSheetsThanItHasPartsIsRefused)
{
    // A workbook of the sheets' ids in order, the relationships (id, part) and the sheets
    // sheet1.xml and sheet2.xml, each of one cell.
    const auto book = [](const std::vector<const char*>& order,
                         const std::vector<std::pair<const char*, const char*>>& relationships) {
        // Each id in order becomes a sheet whose name is that id. The workbook's order, not the
        // relationships' order, decides the order in which sheets are read.
        std::string workbook = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                               R"(<sheets>)";
        for (const char* id : order) {
            workbook += std::string(R"(<sheet name=")") + id + R"(" r:id=")" + id + R"("/>)";
        }
        workbook += "</sheets></workbook>";
        std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (const auto& [id, part] : relationships) {
            rels += std::string(R"(<Relationship Id=")") + id + R"(" Target=")" + part +
                    R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)";
        }
        rels += "</Relationships>";
        // Each sheet holds one number, so the output shows which sheets were read and in what
        // order.
        const auto sheet = [](const char* number) {
            return std::string(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                               R"(<sheetData><row r="1"><c r="A1"><v>)") +
                   number + "</v></c></row></sheetData></worksheet>";
        };
        return Documents::zip({{"xl/workbook.xml", workbook},
                               {"xl/_rels/workbook.xml.rels", rels},
                               {"xl/worksheets/sheet1.xml", sheet("13800138000")},
                               {"xl/worksheets/sheet2.xml", sheet("13912345678")}});
    };
    // One sheet named twice is refused: through a repeated id, through an absolute target
    // "/xl/...", or through a "worksheets/../" target. All three resolve to
    // xl/worksheets/sheet1.xml.
    const char* const twice = "the workbook names the sheet xl/worksheets/sheet1.xml more than once";
    // Five worksheet relationships against an archive of four entries are refused, even though the
    // workbook lists only rId1.
    const char* const tooMany = "the workbook names more sheets than its archive holds parts";
    const struct {
        const char* what;
        std::string bytes;
        const char* text;   // when read
        const char* reason; // when refused
    } cases[] = {
        {"two sheets in the workbook's order",
         book({"rId2", "rId1"}, {{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}}),
         "13912345678\n13800138000\n", nullptr},
        {"a relationship the workbook does not list",
         book({"rId1"}, {{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}}), "13800138000\n",
         nullptr},
        {"a sheet listed twice",
         book({"rId1", "rId2", "rId1"}, {{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}}),
         nullptr, twice},
        {"a sheet of two relationships",
         book({"rId1"}, {{"rId1", "worksheets/sheet1.xml"}, {"rId2", "/xl/worksheets/sheet1.xml"}}), nullptr, twice},
        {"two relationships of one id to one sheet",
         book({"rId1"}, {{"rId1", "worksheets/sheet1.xml"}, {"rId1", "worksheets/../worksheets/sheet1.xml"}}), nullptr,
         twice},
        {"more sheets than parts",
         book({"rId1"}, {{"rId1", "worksheets/sheet1.xml"},
                         {"rId2", "worksheets/sheet2.xml"},
                         {"rId3", "worksheets/sheet3.xml"},
                         {"rId4", "worksheets/sheet4.xml"},
                         {"rId5", "worksheets/sheet5.xml"}}),
         nullptr, tooMany},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read in 7-byte pieces with default limits. A case names either a text or a reason, never
        // both.
        const Outcome outcome = read(file(c.bytes));
        if (c.reason == nullptr) {
            EXPECT_EQ(outcome.refused, "");
            EXPECT_EQ(outcome.text, c.text);
        } else {
            EXPECT_NE(outcome.refused.find(c.reason), std::string::npos) << outcome.refused;
        }
    }
}

TEST_F(FileText, AWorkbooksTextIsBoundedByWhatItsArchiveUnpacksTo)
{
    // A shared string of 4,000 digits named by each of cells cells: the text grows with the
    // cells 180 times as fast as the sheet does.
    const std::string digits(4000, '1');
    // Each of cells rows holds one cell naming shared string 0, so every cell gives the same 4,000
    // digits plus "\n".
    const auto book = [&](int cells) {
        std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                            R"(<sheetData>)";
        for (int i = 0; i < cells; ++i) {
            sheet += R"(<row><c t="s"><v>0</v></c></row>)";
        }
        sheet += "</sheetData></worksheet>";
        return Documents::zip(
            {{"xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                 R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
             {"xl/_rels/workbook.xml.rels",
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
              R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
              R"(<Relationship Id="rId2" Target="sharedStrings.xml" )"
              R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>)"
              R"(</Relationships>)"},
             {"xl/sharedStrings.xml",
              R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" + digits +
                  "</t></si></sst>"},
             {"xl/worksheets/sheet1.xml", sheet}});
    };
    // textRatio 1000 lets the 2,000-cell book pass where the default of 64 times refuses it.
    core::WorkbookLimits looser;
    looser.textRatio = 1000;
    core::WorkbookLimits capped = looser;
    // With a 1 MiB cap, 2,000 cells × 4,001 bytes = 8,002,000 bytes of text exceed 1,048,576. The
    // book is refused even under the looser ratio.
    capped.textBytes = std::uint64_t{1024} * 1024;
    const struct {
        const char* what;
        int cells;
        core::WorkbookLimits limits;
        const char* reason; // nullptr: read
    } cases[] = {
        {"ten cells", 10, {}, nullptr},
        {"2,000 cells", 2000, {}, "the workbook gives more than 64 times the text its archive unpacks to"},
        {"2,000 cells, 1,000 times allowed", 2000, looser, nullptr},
        {"2,000 cells, 1 MiB allowed", 2000, capped, "the workbook gives more than 1 MiB of text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = read(file(book(c.cells)), c.limits, 1 << 16);
        if (c.reason == nullptr) {
            EXPECT_EQ(outcome.refused, "");
            std::string text;
            // The expected text for a book that is read: the digits and a newline, once per cell.
            for (int i = 0; i < c.cells; ++i) {
                text += digits + "\n";
            }
            EXPECT_EQ(outcome.text, text);
        } else {
            EXPECT_NE(outcome.refused.find(c.reason), std::string::npos) << outcome.refused;
        }
    }
}

TEST_F(FileText, Utf16IsConvertedAcrossItsBlocksAndWhatIsBrokenIsMarked)
{
    // A surrogate pair across the 64 KiB boundary of the reading's blocks.
    std::string text(32 * 1024 - 1, 'a');
    // U+20000 needs a surrogate pair in UTF-16; in UTF-8 it is the four bytes F0 A0 80 80.
    text += "\xF0\xA0\x80\x80 13800138000\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a pair across two blocks", Documents::utf16(text, false, true), text},
        {"a lone high surrogate",
         std::string("\xFF\xFE"
                     "1\0\x00\xD8"
                     "2\0",
                     8),
         "1\xEF\xBF\xBD"
         "2"},
        {"a lone low surrogate",
         std::string("\xFE\xFF\xDC\x00\0"
                     "3",
                     6),
         "\xEF\xBF\xBD"
         "3"},
        {"a high surrogate at the end",
         std::string("\xFF\xFE"
                     "4\0\x00\xD8",
                     6),
         "4\xEF\xBF\xBD"},
        {"an odd byte at the end",
         std::string("\xFF\xFE"
                     "5\0"
                     "6",
                     5),
         "5\xEF\xBF\xBD"},
    };
    // Each broken unit comes out as U+FFFD (EF BF BD in UTF-8) and the rest of the text goes on.
    // This holds for a lone high or low surrogate, a high surrogate at the end, and a final odd
    // byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = read(file(c.bytes));
        // Every case starts with a byte-order mark, so each is told as UTF-16 even where the units
        // after the mark are broken.
        EXPECT_EQ(outcome.kind, Kind::Utf16Text);
        EXPECT_EQ(outcome.text, c.text);
    }
}
