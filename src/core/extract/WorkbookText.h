// The texts of a spreadsheet's cells, for the extractor: an .xlsx workbook (a zip archive
// holding xl/workbook.xml), known by its bytes whatever its name, handed out as one text with a
// line per cell, every sheet in the workbook's order and its rows and cells in order.
#pragma once

#include "CellText.h"
#include "WorkbookError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::core {

class XmlPart;
class ZipArchive;

class WorkbookText : public CellText {
public:
    // The workbook in the regular file fd (not taken over, and to stay open while the
    // workbook lives; read with pread, so its offset is not moved), or nothing when its bytes
    // are no zip archive or the archive holds no xl/workbook.xml: a text to be scanned as
    // such. Reads the archive's directory and the sheets' list and order. Throws
    // WorkbookError when a zip archive cannot be read, a part the workbook names is missing,
    // those parts break a limit or hold a document type declaration, or the workbook names a
    // sheet more than once or more sheets than the archive holds parts (each part is read
    // once at most); no external entity is ever loaded.
    static std::unique_ptr<WorkbookText> open(int fd, const WorkbookLimits& limits = {},
                                              const std::function<void()>& pace = {});
    // The same for an archive already open that holds xl/workbook.xml.
    static std::unique_ptr<WorkbookText> open(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits,
                                              const std::function<void()>& pace);
    ~WorkbookText() override;
    WorkbookText(const WorkbookText&) = delete;
    WorkbookText& operator=(const WorkbookText&) = delete;

    // Fills buffer with up to capacity next bytes of the cells' texts (UTF-8), each cell's
    // text followed by a line end, so that no two cells run together; 0 at the end. Throws
    // WorkbookError as open() does, for the sheets and the shared strings, which the first
    // call starts reading on a thread of its own, and once the text runs past the limits'
    // textRatio or textBytes. A shared string is the text of its runs,
    // less their phonetic guides; an inline string likewise; a formula's text result as it
    // is; a number that is whole as its digits, also when stored in exponent form
    // ("1.3800138E10" gives "13800138000"); other numbers, truth values and errors give an
    // empty line.
    std::size_t read(char* buffer, std::size_t capacity) override;

    // Where in the archive file the reading stands (in the part being read, whose packed
    // bytes it reads in order), and the file's size: how far the reading has got.
    std::uint64_t archivePosition() const override;
    std::uint64_t archiveSize() const override;

    // Called now and then while the reading runs, also where it hands out no text (a
    // long part of shared strings, a sheet of empty cells): the window lets its messages
    // through there.
    void setPace(std::function<void()> pace) override;

private:
    class StringsLoader;

    // The shared strings, one after another, and where each ends.
    struct SharedStrings {
        std::string text;
        std::vector<std::uint32_t> ends;
        void append(std::uint32_t index, std::string& out) const;
    };

    WorkbookText();
    bool nextCellText();
    void cellEnded();
    void takeSharedStrings();
    void handOutHeld();

    int m_fd = -1;
    std::unique_ptr<ZipArchive> m_archive;
    WorkbookLimits m_limits;
    std::function<void()> m_pace;
    std::vector<std::string> m_sheets; // the worksheets' part names, in the workbook's order
    std::size_t m_nextSheet = 0;
    std::unique_ptr<XmlPart> m_part; // the sheet being read
    std::uint64_t m_cells = 0;

    // The shared strings are read on a thread of their own while the sheets' reading goes on:
    // until they are in, the cells' texts are held with the places where a shared string
    // goes (where in m_held, which string), bounded; then handed out in order.
    std::string m_sharedStringsPart; // to be read; empty once started, or when there is none
    std::unique_ptr<StringsLoader> m_loader;
    bool m_stringsIn = true;
    SharedStrings m_strings;
    std::string m_held;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_heldStrings;
    std::size_t m_heldNext = 0; // while handing out: the next place, and where the text stands
    std::size_t m_heldFrom = 0;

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
    std::uint64_t m_given = 0;    // the text handed out so far
    std::uint64_t m_mostText = 0; // and the most there may be
    bool m_byRatio = false;       // whether that is the archive's size times textRatio
};

// The digits of a number written as XML Schema writes a double ("13800138000",
// "1.3800138E10", "-2.5e3") appended to out, when it is a whole number; false, and out
// unchanged, for any other text.
bool appendWholeNumber(std::string_view value, std::string& out);

} // namespace tarvel::core
