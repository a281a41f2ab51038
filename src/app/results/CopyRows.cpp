// A tab or a line end inside a text would move every later cell; it becomes a blank.
#include "CopyRows.h"

namespace tarvel::results {
namespace {

// Bytes are copied one by one, so a GBK character passes through whole: its bytes never equal a
// tab, CR or LF.
void appendCell(std::string& line, const std::string& text)
{
    for (const char c : text) {
        line += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
    }
}

// Cells are joined by tabs with none after the last, so an empty cell list still gives a lone line
// end.
void appendLine(std::string& out, const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            out += '\t';
        }
        appendCell(out, cells[i]);
    }
    out += '\n';
}

// For example, with columns 3 and one sub-text: caption, that sub-text, then an empty cell. With
// columns of 1 or less, only the caption.
std::vector<std::string> cellsOf(const platform::ListItem& row, int columns)
{
    std::vector<std::string> cells{row.caption};
    for (int column = 1; column < columns; ++column) {
        const auto index = static_cast<std::size_t>(column - 1);
        cells.push_back(index < row.subItems.size() ? row.subItems[index] : std::string());
    }
    return cells;
}

} // namespace

std::string rowAsTabText(const platform::ListItem& row, int columns)
{
    std::string out;
    appendLine(out, cellsOf(row, columns));
    return out;
}

std::string rowsAsTabText(const std::vector<std::string>& headers, const std::vector<platform::ListItem>& rows)
{
    std::string out;
    appendLine(out, headers);
    // The header count sets every row's width: sub-texts beyond it are left out.
    const int columns = static_cast<int>(headers.size());
    for (const platform::ListItem& row : rows) {
        appendLine(out, cellsOf(row, columns));
    }
    return out;
}

} // namespace tarvel::results
