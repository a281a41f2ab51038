// The Excel server: application, workbooks, sheets, ranges, fonts and interiors over one
// shared model, and the workbook file written through libxlsxwriter.
#include "ExcelServer.h"

#include "Automation.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

#include <xlsxwriter.h>

#include <map>
#include <tuple>

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

constexpr int kXlNone = -4142;
constexpr int kXlAutomatic = -4105;
constexpr int kXlSolid = 1;
constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

// Excel's standard palette: ColorIndex 1 to 56 as RGB.
constexpr lxw_color_t kPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

struct Interior {
    int colorIndex = kXlNone;
    int pattern = kXlNone;
    int patternColorIndex = kXlAutomatic;
};

struct CellData {
    std::string text; // GBK
    Interior interior;
};

struct SheetFont {
    std::string name = "Calibri";
    double size = 11;
    bool bold = false;
    bool italic = false;
};

struct Sheet {
    std::string name;
    SheetFont font;
    std::map<std::pair<int, int>, CellData> cells; // (row, column), 1-based
    std::map<int, double> columnWidths;
    std::map<int, double> rowHeights;
};

struct Workbook {
    std::vector<std::shared_ptr<Sheet>> sheets;
    size_t activeSheet = 0;
};

// Where a range lies: all cells, one cell, one column or one row of a sheet.
struct RangeRef {
    enum class Kind { All, Cell, Column, Row } kind = Kind::All;
    std::shared_ptr<Sheet> sheet;
    int row = 1;
    int column = 1;
};

struct Model {
    bool visible = false;
    bool quit = false;
    std::vector<std::shared_ptr<Workbook>> workbooks;
    std::shared_ptr<Workbook> active;
    RangeRef selection;
};

std::string utf8(const std::string& gbkText)
{
    return gbk::toUtf8(gbkText);
}

int colorIndexArgument(const Variant& value, bool allowNone)
{
    const int index = value.toInteger();
    if ((index >= 1 && index <= 56) || index == kXlAutomatic || (allowNone && index == kXlNone)) {
        return index;
    }
    throw Error(gbk::fromUtf8("颜色索引超出范围: ") + std::to_string(index));
}

// The base class of the server's objects: a share of the model, and the check that the
// application has not quit.
class ExcelObject : public Object {
public:
    explicit ExcelObject(std::shared_ptr<Model> model)
        : m_model(std::move(model))
    {
    }

    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args) final
    {
        if (m_model->quit) {
            throw Error(gbk::fromUtf8("Excel 已退出, 无法调用 \"") + member + "\".");
        }
        return call(member, kind, args);
    }

protected:
    virtual Variant call(const std::string& member, InvokeKind kind, const Arguments& args) = 0;


    std::shared_ptr<Model> m_model;
};

class FontObject : public ExcelObject {
public:
    FontObject(std::shared_ptr<Model> model, std::shared_ptr<Sheet> sheet)
        : ExcelObject(std::move(model))
        , m_sheet(std::move(sheet))
    {
    }
    std::string typeName() const override { return "Font"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        SheetFont& font = m_sheet->font;
        if (kind != InvokeKind::PropertyPut) {
            unknownMember(member);
        }
        const Variant& value = single(member, args);
        if (member == "Size") {
            const double size = value.toDouble();
            if (size < 1 || size > 409) {
                badArguments(member);
            }
            font.size = size;
        } else if (member == "Name") {
            font.name = value.toText();
        } else if (member == "FontStyle") {
            setStyle(member, value.toText());
        } else {
            unknownMember(member);
        }
        return {};
    }

private:
    void setStyle(const std::string& member, const std::string& style)
    {
        using gbk::fromUtf8;
        static const std::map<std::string, std::pair<bool, bool>> styles{
            {fromUtf8("常规"), {false, false}},    {"Regular", {false, false}},
            {fromUtf8("加粗"), {true, false}},     {"Bold", {true, false}},
            {fromUtf8("倾斜"), {false, true}},     {"Italic", {false, true}},
            {fromUtf8("加粗 倾斜"), {true, true}}, {"Bold Italic", {true, true}},
        };
        const auto found = styles.find(style);
        if (found == styles.end()) {
            badArguments(member);
        }
        m_sheet->font.bold = found->second.first;
        m_sheet->font.italic = found->second.second;
    }

    std::shared_ptr<Sheet> m_sheet;
};

class InteriorObject : public ExcelObject {
public:
    InteriorObject(std::shared_ptr<Model> model, RangeRef cell)
        : ExcelObject(std::move(model))
        , m_cell(std::move(cell))
    {
    }
    std::string typeName() const override { return "Interior"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind != InvokeKind::PropertyPut) {
            unknownMember(member);
        }
        const Variant& value = single(member, args);
        Interior& interior = m_cell.sheet->cells[{m_cell.row, m_cell.column}].interior;
        if (member == "ColorIndex") {
            interior.colorIndex = colorIndexArgument(value, true);
        } else if (member == "Pattern") {
            const int pattern = value.toInteger();
            if (pattern != kXlSolid && pattern != kXlNone) {
                badArguments(member);
            }
            interior.pattern = pattern;
        } else if (member == "PatternColorIndex") {
            interior.patternColorIndex = colorIndexArgument(value, false);
        } else {
            unknownMember(member);
        }
        return {};
    }

private:
    RangeRef m_cell;
};

class RangeObject : public ExcelObject {
public:
    RangeObject(std::shared_ptr<Model> model, RangeRef range)
        : ExcelObject(std::move(model))
        , m_range(std::move(range))
    {
    }
    std::string typeName() const override { return "Range"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        using Kind = RangeRef::Kind;
        if (kind == InvokeKind::Method && member == "Select") {
            expectNone(member, args);
            m_model->selection = m_range;
            return {};
        }
        if (kind == InvokeKind::PropertyGet && member == "Font") {
            expectNone(member, args);
            if (m_range.kind != Kind::All) {
                throw Error(gbk::fromUtf8("本服务器只能设置整张工作表的字体."));
            }
            return Variant(std::make_shared<FontObject>(m_model, m_range.sheet));
        }
        if (kind == InvokeKind::PropertyGet && member == "Interior") {
            expectNone(member, args);
            if (m_range.kind != Kind::Cell) {
                throw Error(gbk::fromUtf8("本服务器只能设置单个单元格的底纹."));
            }
            return Variant(std::make_shared<InteriorObject>(m_model, m_range));
        }
        if (kind == InvokeKind::PropertyPut && member == "Value" && m_range.kind == Kind::Cell) {
            m_range.sheet->cells[{m_range.row, m_range.column}].text = single(member, args).toText();
            return {};
        }
        if (kind == InvokeKind::PropertyGet && member == "Value" && m_range.kind == Kind::Cell) {
            expectNone(member, args);
            const auto found = m_range.sheet->cells.find({m_range.row, m_range.column});
            return found == m_range.sheet->cells.end() ? Variant() : Variant(found->second.text);
        }
        if (kind == InvokeKind::PropertyPut && member == "ColumnWidth" &&
            (m_range.kind == Kind::Column || m_range.kind == Kind::Cell)) {
            const double width = single(member, args).toDouble();
            if (width < 0 || width > 255) {
                badArguments(member);
            }
            m_range.sheet->columnWidths[m_range.column] = width;
            return {};
        }
        if (kind == InvokeKind::PropertyPut && member == "RowHeight" &&
            (m_range.kind == Kind::Row || m_range.kind == Kind::Cell)) {
            const double height = single(member, args).toDouble();
            if (height < 0 || height > 409) {
                badArguments(member);
            }
            m_range.sheet->rowHeights[m_range.row] = height;
            return {};
        }
        unknownMember(member);
    }

private:
    RangeRef m_range;
};

void writeWorkbook(const Workbook& book, const std::string& fileName);

class WorksheetObject : public ExcelObject {
public:
    WorksheetObject(std::shared_ptr<Model> model, std::shared_ptr<Workbook> book, size_t index)
        : ExcelObject(std::move(model))
        , m_book(std::move(book))
        , m_index(index)
    {
    }
    std::string typeName() const override { return "Worksheet"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        const std::shared_ptr<Sheet>& sheet = m_book->sheets[m_index];
        if (kind == InvokeKind::Method && member == "Select") {
            expectNone(member, args);
            m_book->activeSheet = m_index;
            m_model->active = m_book;
            return {};
        }
        if (kind == InvokeKind::PropertyGet && member == "Cells") {
            if (args.empty()) {
                return range({RangeRef::Kind::All, sheet});
            }
            if (args.size() != 2) {
                badArguments(member);
            }
            const int row = args[0].toInteger();
            const int column = args[1].toInteger();
            if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
                badArguments(member);
            }
            return range({RangeRef::Kind::Cell, sheet, row, column});
        }
        if (kind == InvokeKind::PropertyGet && member == "Name") {
            expectNone(member, args);
            return Variant(sheet->name);
        }
        unknownMember(member);
    }

private:
    Variant range(RangeRef ref) const { return Variant(std::make_shared<RangeObject>(m_model, std::move(ref))); }

    std::shared_ptr<Workbook> m_book;
    size_t m_index;
};

class WorkbookObject : public ExcelObject {
public:
    WorkbookObject(std::shared_ptr<Model> model, std::shared_ptr<Workbook> book)
        : ExcelObject(std::move(model))
        , m_book(std::move(book))
    {
    }
    std::string typeName() const override { return "Workbook"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyGet && member == "Sheets") {
            const int index = single(member, args).toInteger();
            if (index < 1 || static_cast<size_t>(index) > m_book->sheets.size()) {
                throw Error(gbk::fromUtf8("下标越界: Sheets(") + std::to_string(index) + ")");
            }
            return Variant(std::make_shared<WorksheetObject>(m_model, m_book, static_cast<size_t>(index - 1)));
        }
        if (kind == InvokeKind::Method && member == "SaveAs") {
            writeWorkbook(*m_book, single(member, args).toText());
            return {};
        }
        unknownMember(member);
    }

private:
    std::shared_ptr<Workbook> m_book;
};

class WorkbooksObject : public ExcelObject {
public:
    using ExcelObject::ExcelObject;
    std::string typeName() const override { return "Workbooks"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::Method && member == "Add") {
            if (args.size() > 1) {
                badArguments(member);
            }
            auto book = std::make_shared<Workbook>();
            auto sheet = std::make_shared<Sheet>();
            sheet->name = "Sheet1";
            book->sheets.push_back(sheet);
            m_model->workbooks.push_back(book);
            m_model->active = book;
            m_model->selection = {RangeRef::Kind::Cell, sheet, 1, 1};
            return Variant(std::make_shared<WorkbookObject>(m_model, book));
        }
        if (kind == InvokeKind::PropertyGet && member == "Count") {
            expectNone(member, args);
            return Variant(static_cast<int>(m_model->workbooks.size()));
        }
        unknownMember(member);
    }
};

class ApplicationObject : public ExcelObject {
public:
    ApplicationObject()
        : ExcelObject(std::make_shared<Model>())
    {
    }
    std::string typeName() const override { return "Application"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (member == "Visible" && kind == InvokeKind::PropertyPut) {
            m_model->visible = single(member, args).toBoolean();
            return {};
        }
        if (member == "Visible" && kind == InvokeKind::PropertyGet) {
            expectNone(member, args);
            return Variant(m_model->visible);
        }
        if (kind == InvokeKind::PropertyGet && member == "Workbooks") {
            expectNone(member, args);
            return Variant(std::make_shared<WorkbooksObject>(m_model));
        }
        if (kind == InvokeKind::PropertyGet && member == "ActiveWorkbook") {
            expectNone(member, args);
            return Variant(std::make_shared<WorkbookObject>(m_model, activeBook(member)));
        }
        if (kind == InvokeKind::PropertyGet && member == "Selection") {
            expectNone(member, args);
            activeBook(member);
            return Variant(std::make_shared<RangeObject>(m_model, m_model->selection));
        }
        if (kind == InvokeKind::PropertyGet && (member == "Columns" || member == "Rows")) {
            const std::shared_ptr<Workbook>& book = activeBook(member);
            const int index = single(member, args).toInteger();
            const bool columns = member == "Columns";
            if (index < 1 || index > (columns ? kMaxColumn : kMaxRow)) {
                badArguments(member);
            }
            RangeRef ref{columns ? RangeRef::Kind::Column : RangeRef::Kind::Row, book->sheets[book->activeSheet]};
            (columns ? ref.column : ref.row) = index;
            return Variant(std::make_shared<RangeObject>(m_model, ref));
        }
        if (kind == InvokeKind::Method && member == "Quit") {
            expectNone(member, args);
            m_model->quit = true;
            m_model->workbooks.clear();
            m_model->active.reset();
            m_model->selection = {};
            return {};
        }
        unknownMember(member);
    }

private:
    const std::shared_ptr<Workbook>& activeBook(const std::string& member) const
    {
        if (!m_model->active) {
            throw Error(gbk::fromUtf8("没有活动的工作簿, 无法取得 \"") + member + "\".");
        }
        return m_model->active;
    }
};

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

void check(lxw_error error, const std::string& fileName)
{
    if (error != LXW_NO_ERROR) {
        throw Error(gbk::fromUtf8("无法保存工作簿 \"") + fileName + "\": " + lxw_strerror(error));
    }
}

void writeSheet(lxw_workbook* file, const Sheet& sheet, const std::string& fileName)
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

void writeWorkbook(const Workbook& book, const std::string& fileName)
{
    const QByteArray path = QFile::encodeName(gbk::toUnicode(fileName));
    lxw_workbook* file = workbook_new(path.constData());
    if (!file) {
        check(LXW_ERROR_MEMORY_MALLOC_FAILED, fileName);
    }
    try {
        for (const std::shared_ptr<Sheet>& sheet : book.sheets) {
            writeSheet(file, *sheet, fileName);
        }
    } catch (...) {
        // Closing is the only way to free the library's workbook; it writes the file too.
        workbook_close(file);
        QFile::remove(QFile::decodeName(path));
        throw;
    }
    check(workbook_close(file), fileName);
}

} // namespace

std::shared_ptr<Object> createExcelApplication()
{
    return std::make_shared<ApplicationObject>();
}

} // namespace tarvel::office
