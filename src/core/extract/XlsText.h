// The texts of an Excel 97-2003 workbook's cells, for the extractor: a BIFF8 or BIFF5 workbook
// (the Workbook or Book stream of an OLE2 compound file), known by its bytes whatever its name,
// handed out as the .xlsx reader hands out its cells: one line per cell, every worksheet in
// the workbook's order and its cells in the order stored.
#pragma once

#include "CellText.h"
#include "WorkbookText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::platform {
class CodePage;
class CompoundFile;
} // namespace tarvel::platform

namespace tarvel::core {

class XlsText : public CellText {
public:
    // The workbook in the regular file fd (not taken over, and to stay open while the
    // workbook lives; read with pread, so its offset is not moved), or nothing when its bytes
    // are no compound file or the compound file holds no Workbook or Book stream: a file to be
    // taken otherwise. Reads the workbook's globals (the sheets' list, the code page). Throws
    // WorkbookError when the compound file or the globals are damaged, or the workbook is
    // protected by a password.
    static std::unique_ptr<XlsText> open(int fd, const WorkbookLimits& limits = {},
                                         const std::function<void()>& pace = {});
    ~XlsText() override;
    XlsText(const XlsText&) = delete;
    XlsText& operator=(const XlsText&) = delete;

    // Fills buffer with up to capacity next bytes of the cells' texts (UTF-8), each cell's
    // text followed by a line end; 0 at the end. The first call reads the shared strings.
    // A text cell gives its text (a shared string less its formatting runs and phonetic
    // guide); a number that is whole its digits (13800138000.0 gives "13800138000"); a
    // formula its cached result likewise; other numbers, truth values and errors an empty
    // line; blank cells nothing. Throws WorkbookError when the stream turns out to be damaged
    // or the workbook breaks a limit: the shared strings' bytes count against the part limit.
    std::size_t read(char* buffer, std::size_t capacity) override;

    // Where in the compound file the reading stands, and the file's size.
    std::uint64_t archivePosition() const override;
    std::uint64_t archiveSize() const override;

    void setPace(std::function<void()> pace) override;

private:
    class Records;
    class Pieces;

    XlsText();
    bool nextCells();
    void readSharedStrings();
    void startSheet(std::uint32_t position);
    void cell(std::uint16_t type);
    void counted();
    void endFormula();
    void appendText(Pieces& pieces);

    std::unique_ptr<platform::CompoundFile> m_file;
    std::unique_ptr<Records> m_records;
    std::unique_ptr<platform::CodePage> m_codePage; // BIFF5's 8-bit texts
    WorkbookLimits m_limits;
    std::function<void()> m_pace;
    bool m_biff8 = true;

    std::optional<std::uint64_t> m_sharedStringsAt; // where the SST record stands, until read
    std::string m_strings;                          // the shared strings, one after another
    std::vector<std::uint32_t> m_stringEnds;        // and where each ends

    std::vector<std::uint32_t> m_sheets; // the worksheets' places in the stream, in order
    std::size_t m_nextSheet = 0;
    int m_depth = 0;                // inside a sheet: its BOF, and those of charts in it
    std::uint64_t m_sheetBytes = 0; // the sheets' records read, which cannot pass the stream
    bool m_formulaText = false;     // a formula's text result is to come in a STRING record
    std::uint64_t m_cells = 0;

    std::string m_out; // text not handed out yet, from m_outAt on
    std::size_t m_outAt = 0;
};

} // namespace tarvel::core
