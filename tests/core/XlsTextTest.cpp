// The cells' texts of Excel 97-2003 workbooks made record by record (BIFF8 and BIFF5 in a
// compound file), the workbooks refused with their reasons, and the files that are none.
#include "core/extract/XlsText.h"
#include "core/extract/WorkbookText.h"
#include "office/ExcelWorkbook.h"
#include "office/XlsxWriter.h"
#include "platform/text/Gbk.h"
#include "support/BiffFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

using namespace tarvel;
namespace biff = testsupport::biff;

namespace {

// The bytes as a regular file of their own, in memory.
class MemoryFile {
public:
    // memfd_create makes an anonymous file that lives as long as its descriptor, and MFD_CLOEXEC
    // closes it across exec. The checks are EXPECT, not ASSERT, because an ASSERT cannot return
    // from a constructor; a failed create or a short write still fails the test.
    explicit MemoryFile(const std::string& bytes)
        : m_fd(memfd_create("workbook", MFD_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing the descriptor frees the in-memory file.
    ~MemoryFile() { ::close(m_fd); }
    // Copying is deleted because two copies would close the same descriptor twice.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads the whole text in pieces of piece bytes, 7 unless given, until read returns 0. Small
// pieces make lines and multibyte UTF-8 characters straddle reads, so the reader must carry its
// place between calls. With piece 7, "13800138000\n" arrives as 7 bytes and then 5.
std::string cellText(core::XlsText& book, std::size_t piece = 7)
{
    std::string text;
    std::vector<char> buffer(piece);
    // got is assigned inside the condition, so the read that returns 0 ends the loop without
    // appending anything.
    for (std::size_t got; (got = book.read(buffer.data(), piece)) > 0;) {
        text.append(buffer.data(), got);
    }
    return text;
}

// Wraps the sheets, any shared-string records and any extra global records in a version 8 workbook
// stream. That stream is the compound file's only stream, named "Workbook".
std::string xls(const std::vector<biff::Sheet>& sheets, const std::string& sharedStrings = {},
                const std::vector<std::string>& globals = {})
{
    return biff::compoundFile({{"Workbook", biff::workbookStream(8, globals, sheets, sharedStrings)}});
}

// What reading the file gives: its text, or "refused: " and the reason.
std::string readAll(const std::string& file, const core::WorkbookLimits& limits = {})
{
    // The memory file must outlive the read, since open takes only its descriptor. It is declared
    // before the try, so it also lives through the catch.
    const MemoryFile memory(file);
    try {
        const std::unique_ptr<core::XlsText> book = core::XlsText::open(memory.fd(), limits);
        // A null reader means the bytes are no workbook at all, which is kept apart from a
        // workbook refused by an exception.
        if (book == nullptr) {
            return "no workbook";
        }
        return cellText(*book);
    } catch (const core::WorkbookError& error) {
        return std::string("refused: ") + error.what();
    }
}

// The places of the BOUNDSHEET records' sheets in a workbook stream.
std::vector<std::size_t> boundSheets(const std::string& stream)
{
    std::vector<std::size_t> places;
    // A record is a 2-byte little-endian type, a 2-byte little-endian size and a body of that
    // size, so a record at byte 100 with size 14 puts the next one at 118. The at + 4 bound stops
    // before a header that the stream cannot hold whole.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const auto type = static_cast<unsigned char>(stream[at]) | static_cast<unsigned char>(stream[at + 1]) << 8;
        const auto size = static_cast<unsigned char>(stream[at + 2]) | static_cast<unsigned char>(stream[at + 3]) << 8;
        if (type == 0x0085) {
            // The place of the body is kept. Its first four bytes are where the sheet begins, and
            // the tests below overwrite them there.
            places.push_back(at + 4);
        }
        // Scanning stops at the first record of type 0x000A, so only the records before it are
        // searched.
        if (type == 0x000A) {
            break;
        }
        at += 4 + static_cast<std::size_t>(size);
    }
    return places;
}

} // namespace

// Each case expects one line per cell record, in record order. A number gives its digits only when
// it is whole, so 1.5 and 13800138000.5 give empty lines, while 1e20 is written out in full as
// 100000000000000000000.
TEST(XlsText, GivesEachCellAsTheXlsxReaderDoes)
{
    // Strings cut into records of at most 16 bytes: each CONTINUE gives its piece's width anew.
    const std::vector<biff::SharedString> strings = {
        {u"13800138000"},
        {u"张三13912345678", 2},           // 16 bits wide, then 8 in the next record; two runs
        {u"abcdefgh 张三 1860", 0, "XYZ"}, // 8 bits wide, then 16; a phonetic block
        {u"备注", 3, std::string(40, 'p')},
        {u""},
        {u"\U0001F4DE 15000000001"}, // a surrogate pair
    };
    // Only whole values give text, after any hundredfold division. rkInteger(1380, true) is 13.8
    // and gives an empty line, while rkInteger(138000, true) gives 1380. rkDouble(1500.0, true)
    // gives 15, and rkDouble(150.0, true), which is 1.5, gives an empty line. In the MULRK case,
    // 250 divided by a hundred is 2.5, so its middle line is empty.
    const struct {
        const char* name;
        // The whole compound file. In the formula case the text result comes from the string8
        // record that follows the formula, even with a 0x04BC record between them. The second text
        // formula is followed by a number instead, and it gives an empty line.
        std::string file;
        // The expected output has no line for blanks or for anything in a chart. In the grid case
        // the cell at row 65535, column 255 comes sixth, between rows 4 and 6, because order
        // follows the records. In the shared-string case, index 6 lies past the six strings and
        // gives an empty line.
        const char* text;
    } cases[] = {
        {"numbers, whole or not",
         xls({{{biff::number(0, 0, 13800138000.0), biff::number(0, 1, 1.5), biff::number(1, 0, -2500),
                biff::number(1, 1, 1e20), biff::number(1, 2, 13800138000.5), biff::number(2, 0, 0.0)}}}),
         "13800138000\n\n-2500\n100000000000000000000\n\n0\n"},
        {"RK numbers: integers and doubles, as they are and a hundredfold",
         xls({{{biff::rk(0, 0, biff::rkInteger(12345)), biff::rk(0, 1, biff::rkInteger(-7)),
                biff::rk(0, 2, biff::rkInteger(1380, true)), biff::rk(0, 3, biff::rkInteger(138000, true)),
                biff::rk(0, 4, biff::rkDouble(2.5)), biff::rk(0, 5, biff::rkDouble(1024.0)),
                biff::rk(0, 6, biff::rkDouble(150.0, true)), biff::rk(0, 7, biff::rkDouble(1500.0, true))}}}),
         "12345\n-7\n\n1380\n\n1024\n\n15\n"},
        {"MULRK: one line per cell",
         xls({{{biff::mulRk(3, 0, {biff::rkInteger(1), biff::rkInteger(250, true), biff::rkDouble(4096.0)})}}}),
         "1\n\n4096\n"},
        {"shared strings across CONTINUE records, less runs and phonetic blocks",
         xls({{{biff::labelSst(0, 0, 0), biff::labelSst(0, 1, 1), biff::labelSst(0, 2, 2), biff::labelSst(0, 3, 3),
                biff::labelSst(0, 4, 4), biff::labelSst(0, 5, 5), biff::labelSst(0, 6, 6), biff::labelSst(1, 0, 1)}}},
             biff::sst(strings, 16)),
         "13800138000\n张三13912345678\nabcdefgh 张三 1860\n备注\n\n\xF0\x9F\x93\x9E 15000000001\n\n"
         "张三13912345678\n"},
        {"LABEL texts, 8 and 16 bits wide",
         xls({{{biff::label8(0, 0, u"+86 139-1234-5678"), biff::label8(0, 1, u"手机：15912345678")}}}),
         "+86 139-1234-5678\n手机：15912345678\n"},
        {"formulas by their cached results; truth values and errors give an empty line",
         xls({{{biff::formulaNumber(0, 0, 13700000001.0), biff::formulaText(0, 1), biff::record(0x04BC, "shared"),
                biff::string8(u"备注 15000000002"), biff::formulaNumber(0, 2, 0.25), biff::boolErr(0, 3, false, 1),
                biff::boolErr(0, 4, true, 0x07), biff::formulaText(0, 5), biff::number(0, 6, 18600000000.0)}}}),
         "13700000001\n备注 15000000002\n\n\n\n\n18600000000\n"},
        {"a declared grid of 65,536 x 256 holding ten cells",
         xls({{{biff::dimension(65536, 256), biff::number(0, 0, 1), biff::number(1, 0, 2), biff::number(2, 0, 3),
                biff::number(3, 0, 4), biff::number(4, 0, 5), biff::number(65535, 255, 6), biff::number(6, 0, 7),
                biff::number(7, 0, 8), biff::number(8, 0, 9), biff::label8(9, 0, u"13800138000")}}}),
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n13800138000\n"},
        {"sheets in order; a chart sheet and a chart inside a sheet give nothing; blanks give nothing",
         xls({{{biff::number(0, 0, 1), biff::record(0x0201, biff::u16(1) + biff::u16(0) + biff::u16(15))}},
              {{biff::number(0, 0, 99)}, 2},
              {{biff::number(0, 0, 2), biff::record(0x0809, biff::u16(0x0600) + biff::u16(0x0020)),
                biff::number(5, 5, 77), biff::record(0x000A, ""), biff::number(0, 1, 3)}}}),
         "1\n2\n3\n"},
        {"BIFF5: texts in the code page the workbook names (936, GBK)",
         biff::compoundFile(
             {{"Book", biff::workbookStream(5, {biff::codePage(936)},
                                            {{{biff::label5(0, 0, platform::gbk::fromUtf8("张三 13800138000")),
                                               biff::number(0, 1, 13912345678.0)}}})}}),
         "张三 13800138000\n13912345678\n"},
        {"BIFF5 without a code page: 1252",
         biff::compoundFile({{"Book", biff::workbookStream(5, {}, {{{biff::label5(0, 0, "Caf\xE9 13800138000")}}})}}),
         "Café 13800138000\n"},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT, so the trace names the failing case.
        SCOPED_TRACE(c.name);
        // readAll uses the default limits and 7-byte pieces.
        EXPECT_EQ(readAll(c.file), c.text);
    }
}

TEST(XlsText, ReadsSheetsInTheWorkbooksOrderFromAStreamInSectors)
{
    // Sheets of 2,000 cells each: the stream is past the mini stream's 4,096 bytes. The
    // BOUNDSHEET records name the second sheet first.
    std::vector<biff::Sheet> sheets(2);
    // expected[s] holds sheet s's lines as they are stored, before the BOUNDSHEET order is
    // swapped.
    std::string expected[2];
    for (int s = 0; s < 2; ++s) {
        for (unsigned row = 0; row < 2000; ++row) {
            // Sheets differ by 100,000: sheet 1's row 0 is 13800100000, so each line shows which
            // sheet it came from.
            const double value = 13800000000.0 + s * 100000 + row;
            sheets[s].records.push_back(biff::number(row, 0, value));
            expected[s] += std::to_string(static_cast<long long>(value)) + "\n";
        }
    }
    std::string stream = biff::workbookStream(8, {}, sheets);
    const std::vector<std::size_t> places = boundSheets(stream);
    // ASSERT rather than EXPECT, because places[1] is indexed next.
    ASSERT_EQ(places.size(), 2u);
    // Swapping the first four bytes of the two bodies swaps the sheets' start positions, so the
    // first BOUNDSHEET now names the sheet stored second.
    for (int i = 0; i < 4; ++i) {
        std::swap(stream[places[0] + i], stream[places[1] + i]);
    }
    const MemoryFile memory(biff::compoundFile({{"Workbook", stream}}));
    // paced counts the calls of the callback given to open, and reading this stream must make at
    // least one.
    int paced = 0;
    const std::unique_ptr<core::XlsText> book = core::XlsText::open(memory.fd(), {}, [&paced] { ++paced; });
    ASSERT_NE(book, nullptr);
    // The read uses 4096-byte pieces. The text must follow the BOUNDSHEET order, which puts the
    // stored second sheet first.
    EXPECT_EQ(cellText(*book, 4096), expected[1] + expected[0]);
    EXPECT_GT(paced, 0);
    // After a full read, the position in the archive lies past its start and not beyond its size.
    EXPECT_GT(book->archivePosition(), 0u);
    EXPECT_LE(book->archivePosition(), book->archiveSize());
}

TEST(XlsText, RefusesADamagedOrProtectedWorkbookWithItsReason)
{
    // Holds two cells. It serves the cut-file case and meets the limit of two cells exactly.
    const std::string good = xls({{{biff::number(0, 0, 13800138000.0), biff::label8(0, 1, u"13912345678")}}});
    const std::string goodStream = biff::workbookStream(8, {}, {{{biff::number(0, 0, 13800138000.0)}}});

    std::string pastTheEnd = goodStream;
    // 1 << 20 is 1,048,576, the byte the refusal names, far past this small stream's end.
    pastTheEnd.replace(boundSheets(pastTheEnd)[0], 4, biff::u32(1 << 20));

    std::string overlapping = biff::workbookStream(8, {}, {{{biff::number(0, 0, 1)}}, {{biff::number(0, 0, 2)}}});
    const std::vector<std::size_t> places = boundSheets(overlapping);
    // Copying the first sheet's four position bytes over the second's makes both entries name the
    // same sheet.
    overlapping.replace(places[1], 4, overlapping, places[0], 4);

    // Sheets inside one another, each from one of the first sheet's nested BOF records on:
    // read whole, they would make more records than the stream holds.
    std::vector<biff::Sheet> nestedSheets(50);
    // Each nested record is 8 bytes: a 4-byte header and a body of two 16-bit values.
    const std::string nestedBof = biff::record(0x0809, biff::u16(0x0600) + biff::u16(0x0010));
    for (int i = 1; i < 50; ++i) {
        // Inserting at the front 49 times puts 49 nested BOF records before the sheet's cells, and
        // 49 0x000A records after them.
        nestedSheets[0].records.insert(nestedSheets[0].records.begin(), nestedBof);
        nestedSheets[0].records.push_back(biff::record(0x000A, ""));
    }
    // Index 49 is just past the 49 inserted records, so the one number cell sits innermost.
    nestedSheets[0].records.insert(nestedSheets[0].records.begin() + 49, biff::number(0, 0, 1));
    std::string nested = biff::workbookStream(8, {}, nestedSheets);
    const std::vector<std::size_t> nestedPlaces = boundSheets(nested);
    // Only the low two bytes of sheet 0's start are read, which holds while that start is below
    // 65,536.
    const auto first = static_cast<std::uint32_t>(static_cast<unsigned char>(nested[nestedPlaces[0]]) |
                                                  static_cast<unsigned char>(nested[nestedPlaces[0] + 1]) << 8);
    for (std::size_t i = 1; i < 50; ++i) {
        // Sheet i is pointed at a nested BOF: 20 bytes past sheet 0's start for i = 1, then 8
        // bytes further for each sheet after it, the size of one nested record. Sheet 3, for
        // example, points at first + 36.
        nested.replace(nestedPlaces[i], 4, biff::u32(first + 20 + static_cast<std::uint32_t>(8 * (i - 1))));
    }

    std::vector<std::pair<std::string, std::string>> crowded{{"Workbook", goodStream}};
    // 5,000 empty streams plus the Workbook stream make 5,001 entries, past the 4096 named in the
    // refusal.
    for (int i = 0; i < 5000; ++i) {
        crowded.emplace_back("s" + std::to_string(i), "");
    }
    // The chain of the mini stream's sectors, which hold the workbook stream, broken: the file is
    // the header, the mini stream, its allocation table, the directory and the allocation table.
    std::string smallStreamCut = biff::compoundFile({{"Workbook", goodStream}});
    // Byte 1024 starts the third 512-byte sector, which the layout above gives to the mini
    // stream's allocation table. Its entries are overwritten with 0xFF bytes.
    smallStreamCut.replace(1024, 512, std::string(512, '\xFF'));

    core::WorkbookLimits twoCells;
    // Two cells is exactly what good holds, so good reads whole, while a MULRK of three cells is
    // refused.
    twoCells.cells = 2;
    core::WorkbookLimits smallParts;
    // 64 bytes, given in whole MiB, rounds down to 0, hence "more than 0 MiB" in the reason.
    smallParts.partBytes = 64;
    // Twenty copies of one string come to well over 64 bytes.
    const std::string longStrings = biff::sst(std::vector<biff::SharedString>(20, {u"13800138000 手机"}));

    const struct {
        const char* name;
        std::string file;
        core::WorkbookLimits limits;
        const char* reason; // nullptr: read whole
    } cases[] = {
        {"a password",
         xls({{{biff::number(0, 0, 1)}}}, {}, {biff::record(0x002F, biff::u16(1) + "rc4 header")}),
         {},
         "the workbook is protected by a password"},
        {"the stream cut inside a record",
         biff::compoundFile({{"Workbook", goodStream.substr(0, goodStream.size() - 10)}}),
         {},
         "the workbook is damaged: the stream ends inside a record"},
        {"the stream cut between a sheet's records",
         biff::compoundFile({{"Workbook", goodStream.substr(0, goodStream.size() - 4)}}),
         {},
         "the workbook is damaged: the stream ends inside a sheet"},
        {"the file cut short", good.substr(0, good.size() - 700), {}, "the compound file is damaged"},
        {"no BOF",
         biff::compoundFile({{"Workbook", biff::number(0, 0, 1) + goodStream}}),
         {},
         "does not begin with a workbook's BOF record"},
        {"a sheet named past the stream's end",
         biff::compoundFile({{"Workbook", pastTheEnd}}),
         {},
         "no sheet begins where the workbook says one does (byte 1048576)"},
        {"two sheets in one place", biff::compoundFile({{"Workbook", overlapping}}), {}, "its sheets overlap"},
        {"sheets inside one another", biff::compoundFile({{"Workbook", nested}}), {}, "its sheets overlap"},
        {"a cell record cut short",
         xls({{{biff::record(0x0203, "short")}}}),
         {},
         "a record of type 0x0203 is too short"},
        {"a text running past its record",
         xls({{{biff::record(0x0204,
                             biff::u16(0) + biff::u16(0) + biff::u16(15) + biff::u16(50) + '\0' + "13800138000")}}}),
         {},
         "a text runs past its record"},
        {"a shared string running past its records",
         xls({{{biff::labelSst(0, 0, 0)}}},
             biff::record(0x00FC, biff::u32(1) + biff::u32(1) + biff::u16(30) + '\0' + "abc")),
         {},
         "a shared string runs past the records that hold it"},
        {"more cells than allowed", good, twoCells, nullptr},
        {"more cells than allowed", xls({{{biff::mulRk(0, 0, {2, 6, 10})}}}), twoCells, "more than 2 cells"},
        {"shared strings past the part limit", xls({{{biff::labelSst(0, 0, 0)}}}, longStrings), smallParts,
         "the shared strings take more than 0 MiB"},
        {"a directory of 5,001 entries", biff::compoundFile(crowded), {}, "more than 4096 entries"},
        {"a stream's sectors missing", smallStreamCut, {}, "the compound file is damaged"},
    };
    // What libgsf would warn of on a damaged file is part of the reason, never written out.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = readAll(c.file, c.limits);
        // A null reason asks only that no refusal occur; the text itself is not checked.
        if (c.reason == nullptr) {
            // rfind from position 0 looks only at the start, so this tests for the prefix.
            EXPECT_EQ(read.rfind("refused: ", 0), std::string::npos) << read;
        } else {
            EXPECT_EQ(read.rfind("refused: ", 0), 0u) << read;
            // The reason needs only to appear inside the message, so more detail may surround it.
            EXPECT_NE(read.find(c.reason), std::string::npos) << read;
        }
    }
    // Over all cases, nothing may reach stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XlsText, FilesThatAreNoWorkbookAreLeftToTheOtherReaders)
{
    // Tarvel's own spreadsheet export writes an .xlsx workbook, under the name 客户资料.xls.
    QTemporaryDir folder;
    // ASSERT, because the export writes into this folder.
    ASSERT_TRUE(folder.isValid());
    office::excel::Workbook exported;
    auto sheet = std::make_shared<office::excel::Sheet>();
    sheet->name = "Sheet1";
    sheet->cells[{1, 1}].text = "13800138000";
    exported.sheets.push_back(sheet);
    const QString exportPath = folder.filePath(QStringLiteral("客户资料.xls"));
    // Writes an .xlsx workbook under a name ending in .xls.
    office::excel::writeWorkbook(exported, exportPath);
    QFile written(exportPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray exportBytes = written.readAll();

    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"text", "13800138000\n13912345678\n"},
        {"Tarvel's .xls export", std::string(exportBytes.constData(), static_cast<std::size_t>(exportBytes.size()))},
        {"a compound file without a workbook stream", biff::compoundFile({{"WordDocument", std::string(600, 'w')}})},
        {"a compound file whose Workbook is a storage's stream",
         biff::compoundFile({{"WorkbookX", biff::workbookStream(8, {}, {{{biff::number(0, 0, 1)}}})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must give a null reader rather than a refusal.
        EXPECT_EQ(readAll(c.file), "no workbook");
    }

    // The export reads as the workbook it is.
    const MemoryFile memory(cases[2].file);
    // WorkbookText opens the same bytes and gives their text. One 64-byte read holds the single
    // line.
    const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(memory.fd());
    ASSERT_NE(book, nullptr);
    char text[64];
    EXPECT_EQ(std::string(text, book->read(text, sizeof text)), "13800138000\n");
}
