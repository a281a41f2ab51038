// Writing the Excel server's workbook through libxlsxwriter: one format per sheet font and
// interior, every column given the sheet font, and Excel's palette for colour indexes.
#include "XlsxWriter.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileBytes.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>

namespace tarvel::office::excel {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

constexpr const char* kLead = "无法保存工作簿";

// Excel's standard palette: ColorIndex 1 to 56 as RGB.
constexpr lxw_color_t kPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

std::string utf8(const std::string& gbkText)
{
    return gbk::toUtf8(gbkText);
}

// The formats of one file: the sheet font alone, and the font with each interior used.
class Formats {
public:
    Formats(lxw_workbook* book, const SheetFont& font)
        : m_book(book)
        , m_font(font)
    {
    }

    lxw_format* plain() { return get(Interior{}); }

    lxw_format* get(const Interior& interior)
    {
        const auto key = std::make_tuple(interior.colorIndex, interior.pattern, interior.patternColorIndex);
        auto found = m_formats.find(key);
        if (found != m_formats.end()) {
            return found->second;
        }
        lxw_format* format = workbook_add_format(m_book);
        format_set_font_name(format, utf8(m_font.name).c_str());
        format_set_font_size(format, m_font.size);
        if (m_font.bold) {
            format_set_bold(format);
        }
        if (m_font.italic) {
            format_set_italic(format);
        }
        // Excel fills with the interior colour under its pattern; the pattern colour shows
        // only through non-solid patterns, and automatic means black.
        if (interior.pattern == kXlSolid && interior.colorIndex >= 1) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, kPalette[interior.colorIndex - 1]);
        }
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    SheetFont m_font;
    std::map<std::tuple<int, int, int>, lxw_format*> m_formats;
};

// A failure of the library: its reason in words. A file operation failed on a system call,
// whose errno is the reason ("Zip generic error ZIP_ERRNO" says nothing of a full disk).
[[noreturn]] void fail(lxw_error error, int systemError, const QString& fileName)
{
    const bool fileOperation = error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE ||
                               error == LXW_ERROR_ZIP_FILE_OPERATION || error == LXW_ERROR_ZIP_FILE_ADD ||
                               error == LXW_ERROR_ZIP_CLOSE;
    const QString reason = fileOperation && systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                                             : QString::fromUtf8(lxw_strerror(error));
    throw Error(platform::saveFailure(kLead, fileName, reason));
}

void check(lxw_error error, const QString& fileName)
{
    if (error != LXW_NO_ERROR) {
        fail(error, 0, fileName);
    }
}

void writeSheet(lxw_workbook* file, const Sheet& sheet, const QString& fileName)
{
    lxw_worksheet* out = workbook_add_worksheet(file, utf8(sheet.name).c_str());
    if (!out) {
        check(LXW_ERROR_MEMORY_MALLOC_FAILED, fileName);
    }
    Formats formats(file, sheet.font);
    // Every column carries the sheet font, so empty cells show it too; column ranges must
    // not overlap, so the gaps between set widths get the standard width.
    int next = 1;
    for (const auto& [column, width] : sheet.columnWidths) {
        if (column > next) {
            check(worksheet_set_column(out, static_cast<lxw_col_t>(next - 1), static_cast<lxw_col_t>(column - 2),
                                       LXW_DEF_COL_WIDTH, formats.plain()),
                  fileName);
        }
        check(worksheet_set_column(out, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                                   formats.plain()),
              fileName);
        next = column + 1;
    }
    if (next <= kMaxColumn) {
        check(worksheet_set_column(out, static_cast<lxw_col_t>(next - 1), kMaxColumn - 1, LXW_DEF_COL_WIDTH,
                                   formats.plain()),
              fileName);
    }
    for (const auto& [row, height] : sheet.rowHeights) {
        check(worksheet_set_row(out, static_cast<lxw_row_t>(row - 1), height, formats.plain()), fileName);
    }
    for (const auto& [place, cell] : sheet.cells) {
        const auto row = static_cast<lxw_row_t>(place.first - 1);
        const auto column = static_cast<lxw_col_t>(place.second - 1);
        lxw_format* format = formats.get(cell.interior);
        // Texts stay texts: a number is written as the text the caller gave.
        check(cell.text.empty() ? worksheet_write_blank(out, row, column, format)
                                : worksheet_write_string(out, row, column, utf8(cell.text).c_str(), format),
              fileName);
    }
}

} // namespace

void writeWorkbook(const Workbook& book, const QString& name)
{
    platform::saveFile(name, kLead, [&book, &name](platform::AtomicFile& temporary) {
        // The library writes to a file name: the temporary's, in the chosen file's folder.
        lxw_workbook* file = workbook_new(temporary.writablePath().c_str());
        if (!file) {
            check(LXW_ERROR_MEMORY_MALLOC_FAILED, name);
        }
        try {
            for (const std::shared_ptr<Sheet>& sheet : book.sheets) {
                writeSheet(file, *sheet, name);
            }
        } catch (...) {
            // Closing is the only way to free the library's workbook; what it writes is the
            // temporary, dropped with it.
            workbook_close(file);
            throw;
        }
        errno = 0;
        const lxw_error closed = workbook_close(file);
        const int systemError = errno;
        if (closed != LXW_NO_ERROR) {
            fail(closed, systemError, name);
        }
    });
}

} // namespace tarvel::office::excel
