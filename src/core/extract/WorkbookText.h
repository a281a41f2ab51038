// The texts of a spreadsheet's cells, for the extractor: an .xlsx workbook (a zip archive
// holding xl/workbook.xml), known by its bytes whatever its name, handed out as one text with a
// line per cell, every sheet in the workbook's order and its rows and cells in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::core {

// A workbook that is refused: the reason, in UTF-8 and the desktop's language; the caller
// names the file.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const std::string& reason)
        : std::runtime_error(reason)
    {
    }
};

// A workbook is outside input: these bound what reading one may cost.
struct WorkbookLimits {
    // The most bytes one part of the archive may unpack to, counted as it inflates.
    std::uint64_t partBytes = std::uint64_t{64} * 1024 * 1024;
    // The most cells of all sheets together.
    std::uint64_t cells = 10'000'000;
};

class WorkbookText {
public:
    // The workbook in the regular file fd (not taken over; read with pread, so its offset
    // is not moved), or nothing when its bytes are no zip archive or the archive holds no
    // xl/workbook.xml: a text to be scanned as such. Reads the archive's directory, the
    // sheets' list and order and the shared strings. Throws WorkbookError when a zip
    // archive cannot be read or the workbook breaks a limit or holds a document type
    // declaration; no external entity is ever loaded.
    static std::unique_ptr<WorkbookText> open(int fd, const WorkbookLimits& limits = {},
                                              const std::function<void()>& pace = {});
    ~WorkbookText();
    WorkbookText(const WorkbookText&) = delete;
    WorkbookText& operator=(const WorkbookText&) = delete;

    // Fills buffer with up to capacity next bytes of the cells' texts (UTF-8), each cell's
    // text followed by a line end, so that no two cells run together; 0 at the end. Throws
    // WorkbookError as open() does. A shared string is the text of its runs, less their
    // phonetic guides; an inline string likewise; a formula's text result as it is; a
    // number that is whole as its digits, also when stored in exponent form ("1.3800138E10"
    // gives "13800138000"); other numbers, truth values and errors give an empty line.
    std::size_t read(char* buffer, std::size_t capacity);

    // Where in the archive file the reading stands (in the part being read, whose packed
    // bytes it reads in order), and the file's size: how far the reading has got.
    std::uint64_t archivePosition() const;
    std::uint64_t archiveSize() const;

    // Called now and then while the reading runs, also where it hands out no text (a
    // long part of shared strings, a sheet of empty cells): the window lets its messages
    // through there.
    void setPace(std::function<void()> pace);

private:
    class Archive;
    class Part;

    WorkbookText();
    void loadSharedStrings(const std::string& name);
    bool nextCellText();
    void cellEnded();

    std::unique_ptr<Archive> m_archive;
    WorkbookLimits m_limits;
    std::function<void()> m_pace;
    std::vector<std::string> m_sheets; // the worksheets' part names, in the workbook's order
    std::size_t m_nextSheet = 0;
    std::unique_ptr<Part> m_part; // the sheet being read
    // The shared strings, one after another, and where each ends.
    std::string m_sharedText;
    std::vector<std::uint32_t> m_sharedEnds;
    std::uint64_t m_cells = 0;

    // The cell being read: its type, the value kept for a number or a shared string's index,
    // and where it stands among the elements that give its text.
    enum class CellType { Number, SharedString, Text, None };
    CellType m_type = CellType::None;
    std::string m_value;
    int m_inValue = 0;
    int m_inInline = 0;
    int m_inPhonetic = 0;
    int m_inInlineText = 0;

    std::string m_out; // text not handed out yet, from m_outAt on
    std::size_t m_outAt = 0;
};

// The digits of a number written as XML Schema writes a double ("13800138000",
// "1.3800138E10", "-2.5e3") appended to out, when it is a whole number; false, and out
// unchanged, for any other text.
bool appendWholeNumber(std::string_view value, std::string& out);

} // namespace tarvel::core
