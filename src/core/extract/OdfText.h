// The texts of an OpenDocument file, for the extractor: a spreadsheet's cells (.ods) or a text
// document's paragraphs (.odt), known by the mimetype entry of their zip archive whatever their
// name, read from content.xml as it inflates; one line per cell or paragraph.
#pragma once

#include "PartText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::core {

class OdfText : public PartText {
public:
    enum class Kind { Spreadsheet, Text };

    // The mimetype entry's text of each kind.
    static constexpr const char* kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";
    static constexpr const char* kTextType = "application/vnd.oasis.opendocument.text";

    // The spreadsheet or text document in archive, whose mimetype says which. Throws
    // WorkbookError when the archive holds no content.xml.
    //
    // A spreadsheet gives every sheet in order, its rows and cells in order: a cell whose value
    // is a number (a float, currency or percentage cell) that is whole gives its digits
    // (13800138000 for a cell shown as 1.38E+10); any other cell the texts of its paragraphs,
    // spaces, tabs and line breaks as they stand, less its comment. A row or cell repeated (the
    // file's way of writing the same row or cell n times) gives its text n times, each counted
    // as a cell against limits.cells, and is held meanwhile, at most limits.heldBytes; an empty
    // one gives nothing and costs nothing however often it repeats. A text document gives its
    // paragraphs and headings, those in tables, lists, frames and notes included, a line
    // each, less comments, deleted text and the notes' marks.
    static std::unique_ptr<OdfText> open(std::unique_ptr<ZipArchive> archive, Kind kind, const WorkbookLimits& limits,
                                         const std::function<void()>& pace);

private:
    OdfText(std::unique_ptr<ZipArchive> archive, Kind kind, const WorkbookLimits& limits,
            const std::function<void()>& pace);

    bool more() override;
    void started();
    void ended();
    void cellStarted();
    void cellEnded();
    void rowEnded();
    void count(std::uint64_t cells, std::uint64_t times);
    void handOutRepeated();
    void checkHeld();

    Kind m_kind;
    std::uint64_t m_cells = 0;
    int m_skip = 0;      // depth inside an element whose text is no cell's or paragraph's
    int m_paragraph = 0; // depth inside paragraphs and headings
    int m_cellDepth = 0; // depth inside cells (a table inside a cell nests them)

    // The row and the cell being read. A cell's text goes out as it is read; one that is held
    // (repeated, or in a repeated row) is written to the out text like any other, from
    // m_cellStart on, which is not handed out before the cell's end takes it back.
    std::uint64_t m_rowTimes = 1;
    std::uint64_t m_cellTimes = 1;
    bool m_held = false;
    bool m_whole = false;
    bool m_valueCell = false; // its text shown is not read, only its value
    std::string m_digits;
    bool m_cellHasText = false;
    std::size_t m_cellStart = 0;                              // where a held cell's text starts in the out text
    std::vector<std::pair<std::string, std::uint64_t>> m_row; // a repeated row's cells: text, times
    std::size_t m_rowBytes = 0;

    // The repeated cells being handed out: which, how often each, how many rows of them left.
    std::vector<std::pair<std::string, std::uint64_t>> m_repeated;
    std::uint64_t m_rowsLeft = 0;
    std::size_t m_repeatedCell = 0;
    std::uint64_t m_repeatedTimes = 0;
};

} // namespace tarvel::core
