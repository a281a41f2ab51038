// Excel 97-2003 workbooks made byte by byte for the tests and benchmarks of the .xls reader:
// BIFF8 and BIFF5 records, the workbook stream they make, and the OLE2 compound file that
// holds it. No test framework in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::testsupport::biff {

std::string u16(unsigned value);
std::string u32(std::uint32_t value);
std::string f64(double value);
std::string record(std::uint16_t type, std::string_view body);

// Cell records at row and column (from 0).
std::string number(unsigned row, unsigned column, double value);
std::string rk(unsigned row, unsigned column, std::uint32_t value);
std::string mulRk(unsigned row, unsigned firstColumn, const std::vector<std::uint32_t>& values);
// An RK value of an integer (30 bits), perhaps stored as 100 times the cell's value.
std::uint32_t rkInteger(std::int32_t stored, bool hundredfold = false);
// An RK value of the double whose low 32 bits are zero, perhaps 100 times the cell's value.
std::uint32_t rkDouble(double stored, bool hundredfold = false);
std::string labelSst(unsigned row, unsigned column, std::uint32_t index);
// A LABEL record: BIFF8's text in UTF-16 (8 bits wide when every unit fits), BIFF5's bytes.
std::string label8(unsigned row, unsigned column, std::u16string_view text);
std::string label5(unsigned row, unsigned column, std::string_view bytes);
std::string boolErr(unsigned row, unsigned column, bool error, std::uint8_t value);
// FORMULA records with a cached number, or with a text result that a STRING record carries.
std::string formulaNumber(unsigned row, unsigned column, double value);
std::string formulaText(unsigned row, unsigned column);
std::string string8(std::u16string_view text);
std::string dimension(std::uint32_t rows, std::uint16_t columns);
std::string codePage(std::uint16_t number);

// A shared string; runs: its formatting runs, phonetic: the bytes of its phonetic block.
struct SharedString {
    SharedString(std::u16string characters, unsigned formattingRuns = 0, // NOLINT(google-explicit-constructor)
                 std::string phoneticBytes = {})
        : text(std::move(characters))
        , runs(formattingRuns)
        , phonetic(std::move(phoneticBytes))
    {
    }
    std::u16string text;
    unsigned runs;
    std::string phonetic;
};

// The SST record and its CONTINUE records, none of whose bodies passes recordBytes. A string
// carried on into a CONTINUE record starts it with the width of its characters there: 8 bits
// when every character of that piece fits, else 16.
std::string sst(const std::vector<SharedString>& strings, std::size_t recordBytes = 8224);

struct Sheet {
    std::vector<std::string> records;
    std::uint8_t kind = 0; // BOUNDSHEET's sheet type: 0 worksheet, 2 chart
};

// The workbook stream (version 8 or 5): the globals' BOF, globals, a BOUNDSHEET for each sheet
// pointing at it, sharedStrings, EOF; then each sheet's BOF, records and EOF.
std::string workbookStream(int version, const std::vector<std::string>& globals, const std::vector<Sheet>& sheets,
                           const std::string& sharedStrings = {});

// A compound file (version 3, 512-byte sectors) holding the streams at its root, those under
// 4,096 bytes in the mini stream.
std::string compoundFile(const std::vector<std::pair<std::string, std::string>>& streams);

} // namespace tarvel::testsupport::biff
