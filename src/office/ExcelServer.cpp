// The Excel server: application, workbooks, sheets, ranges, fonts and interiors over one
// shared model; SaveAs hands the workbook to the xlsx writer.
#include "ExcelServer.h"

#include "ExcelWorkbook.h"
#include "OfficeServer.h"
#include "XlsxWriter.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <map>

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
using namespace excel;
namespace {

// Where a range lies: all cells, one cell, one column or one row of a sheet.
struct RangeRef {
    // A RangeRef made with no initializer is the whole of no sheet; quitting() resets the
    // selection to exactly that.
    enum class Kind { All, Cell, Column, Row } kind = Kind::All;
    std::shared_ptr<Sheet> sheet;
    // Both indexes are 1-based. A Cell uses both, a Column only column and a Row only row; the
    // unused one stays at 1.
    int row = 1;
    int column = 1;
};

// The state that every object made from one application shares through its shared_ptr. kTraits
// names the application's Workbooks and ActiveWorkbook members, gives the errors after Quit and
// with no active workbook, and makes Quit refuse any argument.
struct Model : server::State<Workbook> {
    static constexpr server::Traits kTraits{.serverName = "Excel",
                                            .collection = "Workbooks",
                                            .activeItem = "ActiveWorkbook",
                                            .noActiveItem = "没有活动的工作簿",
                                            .quitTakesArguments = false};

    // Workbooks.Add sets this to A1 of the new sheet and Range.Select sets it to that range;
    // Application.Selection answers a new Range over it.
    RangeRef selection;
};

// Accepts 1 to 56 and kXlAutomatic, and kXlNone only when allowNone is set; anything else throws
// an Error that names the index. For example, 57 always fails, and kXlNone fails for
// PatternColorIndex, which passes false.
int colorIndexArgument(const Variant& value, bool allowNone)
{
    const int index = value.toInteger();
    if ((index >= 1 && index <= 56) || index == kXlAutomatic || (allowNone && index == kXlNone)) {
        return index;
    }
    throw Error(gbk::fromUtf8("颜色索引超出范围: ") + std::to_string(index));
}

using ExcelObject = server::ServerObject<Model>;

// Holds the sheet, not a range, because a sheet has one font: every put changes the whole sheet.
class FontObject : public ExcelObject {
public:
    FontObject(std::shared_ptr<Model> model, std::shared_ptr<Sheet> sheet)
        : ExcelObject(std::move(model))
        , m_sheet(std::move(sheet))
    {
    }
    std::string typeName() const override { return "Font"; }

    // Every member is a put of one value, and the count is checked before the name: a put
    // of two values is bad arguments even to a member the font lacks.
    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        // After Quit the count is not checked, so the base class answers with its after-quit
        // refusal rather than a bad-arguments error.
        if (kind == InvokeKind::PropertyPut && !m_model->quit) {
            single(member, args);
        }
        return ExcelObject::invoke(member, kind, args);
    }

private:
    // One static table serves every font object; only puts are listed, so a get of Size or Name
    // finds no member.
    const Members& members() const override
    {
        static const Members table{
            member("Size", Put, &FontObject::setSize),
            member("Name", Put, &FontObject::setName),
            member("FontStyle", Put, &FontObject::setStyle),
        };
        return table;
    }

    Variant setSize(const std::string& member, const Arguments& args)
    {
        // Size may be fractional: 10.5 is stored as 10.5, while 0.5 or 410 is refused.
        m_sheet->font.size = numberBetween(member, args, 1, 409);
        return {};
    }

    Variant setName(const std::string& member, const Arguments& args)
    {
        m_sheet->font.name = single(member, args).toText();
        return {};
    }

    Variant setStyle(const std::string& member, const Arguments& args)
    {
        using gbk::fromUtf8;
        // Keys are GBK, like the texts toText gives, and English names are matched exactly, so
        // "bold" in lower case is refused. Each entry maps a style to its (bold, italic) pair.
        static const std::map<std::string, std::pair<bool, bool>> styles{
            {fromUtf8("常规"), {false, false}},    {"Regular", {false, false}},
            {fromUtf8("加粗"), {true, false}},     {"Bold", {true, false}},
            {fromUtf8("倾斜"), {false, true}},     {"Italic", {false, true}},
            {fromUtf8("加粗 倾斜"), {true, true}}, {"Bold Italic", {true, true}},
        };
        const auto found = styles.find(single(member, args).toText());
        if (found == styles.end()) {
            badArguments(member);
        }
        m_sheet->font.bold = found->second.first;
        m_sheet->font.italic = found->second.second;
        return {};
    }

    std::shared_ptr<Sheet> m_sheet;
};

// Made only by RangeObject::interior, so m_cell is always of kind Cell.
class InteriorObject : public ExcelObject {
public:
    InteriorObject(std::shared_ptr<Model> model, RangeRef cell)
        : ExcelObject(std::move(model))
        , m_cell(std::move(cell))
    {
    }
    std::string typeName() const override { return "Interior"; }

    // Every member is a put of one value, and the count is checked before the name, as for
    // the font. Then the cell comes to exist before the member is looked up or the value
    // checked: a put that fails after that still leaves the cell in the sheet, written blank.
    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyPut && !m_model->quit) {
            single(member, args);
            cellInterior();
        }
        return ExcelObject::invoke(member, kind, args);
    }

private:
    const Members& members() const override
    {
        static const Members table{
            member("ColorIndex", Put, &InteriorObject::setColorIndex),
            member("Pattern", Put, &InteriorObject::setPattern),
            member("PatternColorIndex", Put, &InteriorObject::setPatternColorIndex),
        };
        return table;
    }

    // The map's operator[] inserts a blank CellData with the default interior when the cell is
    // absent, which is how the cell comes to exist; the reference stays valid while the entry
    // does.
    Interior& cellInterior() { return m_cell.sheet->cells[{m_cell.row, m_cell.column}].interior; }

    Variant setColorIndex(const std::string& member, const Arguments& args)
    {
        cellInterior().colorIndex = colorIndexArgument(single(member, args), true);
        return {};
    }

    Variant setPattern(const std::string& member, const Arguments& args)
    {
        // Only kXlSolid (1) and kXlNone are accepted; any other pattern number is bad arguments,
        // and the cell already made stays.
        const int pattern = single(member, args).toInteger();
        if (pattern != kXlSolid && pattern != kXlNone) {
            badArguments(member);
        }
        cellInterior().pattern = pattern;
        return {};
    }

    Variant setPatternColorIndex(const std::string& member, const Arguments& args)
    {
        cellInterior().patternColorIndex = colorIndexArgument(single(member, args), false);
        return {};
    }

    RangeRef m_cell;
};

// One range of one sheet; its kind decides which members answer. A member that does not suit the
// kind is reported as unknown, as if the range lacked it.
class RangeObject : public ExcelObject {
public:
    RangeObject(std::shared_ptr<Model> model, RangeRef range)
        : ExcelObject(std::move(model))
        , m_range(std::move(range))
    {
    }
    std::string typeName() const override { return "Range"; }

private:
    using Kind = RangeRef::Kind;

    const Members& members() const override
    {
        static const Members table{
            member("Select", Method, &RangeObject::select),
            member("Font", Get, &RangeObject::font),
            member("Interior", Get, &RangeObject::interior),
            member("Value", Put, &RangeObject::setValue),
            member("Value", Get, &RangeObject::value),
            member("ColumnWidth", Put, &RangeObject::setColumnWidth),
            member("RowHeight", Put, &RangeObject::setRowHeight),
        };
        return table;
    }

    Variant select(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // The ref is copied, so a later Selection answers a new Range over the same sheet and
        // indexes, whatever became of this object.
        m_model->selection = m_range;
        return {};
    }

    Variant font(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // Only Cells() with no indexes gives kind All, so that is the one range with a Font.
        if (m_range.kind != Kind::All) {
            throw Error(gbk::fromUtf8("本服务器只能设置整张工作表的字体."));
        }
        return Variant(std::make_shared<FontObject>(m_model, m_range.sheet));
    }

    Variant interior(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // Only a Cells(row, column) range has an Interior.
        if (m_range.kind != Kind::Cell) {
            throw Error(gbk::fromUtf8("本服务器只能设置单个单元格的底纹."));
        }
        return Variant(std::make_shared<InteriorObject>(m_model, m_range));
    }

    // Only a single cell has a value; other ranges lack the member.
    Variant setValue(const std::string& member, const Arguments& args)
    {
        if (m_range.kind != Kind::Cell) {
            unknownMember(member);
        }
        // operator[] creates the cell if needed; only the text changes, so an interior already set
        // stays.
        m_range.sheet->cells[{m_range.row, m_range.column}].text = single(member, args).toText();
        return {};
    }

    Variant value(const std::string& member, const Arguments& args)
    {
        // The kind is checked before the argument count, so a get of Value on a column is an
        // unknown member even with arguments.
        if (m_range.kind != Kind::Cell) {
            unknownMember(member);
        }
        expectNone(member, args);
        const auto found = m_range.sheet->cells.find({m_range.row, m_range.column});
        // A cell never written answers an empty Variant, not empty text; unlike a put, a get never
        // creates the cell.
        return found == m_range.sheet->cells.end() ? Variant() : Variant(found->second.text);
    }

    Variant setColumnWidth(const std::string& member, const Arguments& args)
    {
        // A cell sets the width of its own column: Cells(3, 2).ColumnWidth = 20 stores 20 under
        // column 2, replacing any earlier width.
        if (m_range.kind != Kind::Column && m_range.kind != Kind::Cell) {
            unknownMember(member);
        }
        const double width = numberBetween(member, args, 0, 255);
        m_range.sheet->columnWidths[m_range.column] = width;
        return {};
    }

    Variant setRowHeight(const std::string& member, const Arguments& args)
    {
        // As for widths, a cell sets the height of its row; heights run from 0 to 409.
        if (m_range.kind != Kind::Row && m_range.kind != Kind::Cell) {
            unknownMember(member);
        }
        const double height = numberBetween(member, args, 0, 409);
        m_range.sheet->rowHeights[m_range.row] = height;
        return {};
    }

    RangeRef m_range;
};

// Holds the workbook and a 0-based index and looks the sheet up on each call, rather than keeping
// the sheet itself.
class WorksheetObject : public ExcelObject {
public:
    WorksheetObject(std::shared_ptr<Model> model, std::shared_ptr<Workbook> book, size_t index)
        : ExcelObject(std::move(model))
        , m_book(std::move(book))
        , m_index(index)
    {
    }
    std::string typeName() const override { return "Worksheet"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Select", Method, &WorksheetObject::select),
            member("Cells", Get, &WorksheetObject::cells),
            member("Name", Get, &WorksheetObject::name),
        };
        return table;
    }

    // The index was checked against the workbook's sheets when WorkbookObject::sheets made this
    // object.
    const std::shared_ptr<Sheet>& sheet() const { return m_book->sheets[m_index]; }
    Variant range(RangeRef ref) const { return Variant(std::make_shared<RangeObject>(m_model, std::move(ref))); }

    Variant select(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // Selecting a sheet also makes its workbook the active one, so Columns, Rows and
        // ActiveWorkbook then refer to this sheet's workbook.
        m_book->activeSheet = m_index;
        m_model->active = m_book;
        return {};
    }

    // All cells without indexes, one cell with (row, column).
    Variant cells(const std::string& member, const Arguments& args)
    {
        if (args.empty()) {
            return range({RangeRef::Kind::All, sheet()});
        }
        // One index or three is bad arguments; only none or two are meaningful.
        if (args.size() != 2) {
            badArguments(member);
        }
        const int row = args[0].toInteger();
        const int column = args[1].toInteger();
        // Both indexes are checked after conversion: Cells(0, 1) and Cells(1, 16385) are bad
        // arguments.
        if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
            badArguments(member);
        }
        return range({RangeRef::Kind::Cell, sheet(), row, column});
    }

    Variant name(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        return Variant(sheet()->name);
    }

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

private:
    const Members& members() const override
    {
        static const Members table{
            member("Sheets", Get, &WorkbookObject::sheets),
            member("SaveAs", Method, &WorkbookObject::saveAs),
        };
        return table;
    }

    Variant sheets(const std::string& member, const Arguments& args)
    {
        // Sheets(i) is 1-based: Sheets(1) is index 0. Index 0 or a negative one is caught before
        // the cast to size_t, so it cannot wrap to a huge value.
        const int index = single(member, args).toInteger();
        if (index < 1 || static_cast<size_t>(index) > m_book->sheets.size()) {
            throw Error(gbk::fromUtf8("下标越界: Sheets(") + std::to_string(index) + ")");
        }
        return Variant(std::make_shared<WorksheetObject>(m_model, m_book, static_cast<size_t>(index - 1)));
    }

    Variant saveAs(const std::string& member, const Arguments& args)
    {
        // The file name is taken as UTF-16 text for the QString that writeWorkbook receives;
        // anything writeWorkbook throws passes to the caller, and the model is left unchanged.
        writeWorkbook(*m_book, QString::fromStdU16String(single(member, args).toUnicodeText()));
        return {};
    }

    std::shared_ptr<Workbook> m_book;
};

class WorkbooksObject : public server::Collection<ExcelObject, WorkbookObject> {
public:
    using Collection::Collection;
    std::string typeName() const override { return "Workbooks"; }

private:
    // A workbook of one sheet, active, with its first cell selected.
    Variant add(const std::string& member, const Arguments& args) override
    {
        // Add takes at most one argument and ignores it: every new workbook is one blank sheet.
        if (args.size() > 1) {
            badArguments(member);
        }
        auto book = std::make_shared<Workbook>();
        auto sheet = std::make_shared<Sheet>();
        sheet->name = "Sheet1";
        book->sheets.push_back(sheet);
        // The selection moves to the new sheet's A1 before open() makes the workbook active.
        m_model->selection = {RangeRef::Kind::Cell, sheet, 1, 1};
        return open(std::move(book));
    }
};

class ApplicationObject : public server::Application<ExcelObject, WorkbooksObject, WorkbookObject> {
private:
    const Members& members() const override
    {
        // applicationMembers puts Visible, Workbooks, ActiveWorkbook and Quit first, then appends
        // these three.
        static const Members table = applicationMembers({
            member("Selection", Get, &ApplicationObject::selection),
            member("Columns", Get, &ApplicationObject::columnOrRow),
            member("Rows", Get, &ApplicationObject::columnOrRow),
        });
        return table;
    }

    Variant selection(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // Called only for its refusal: with no workbook open, Selection throws the
        // no-active-workbook error.
        activeItem(member);
        return Variant(std::make_shared<RangeObject>(m_model, m_model->selection));
    }

    // Columns(i) or Rows(i) of the active workbook's active sheet.
    Variant columnOrRow(const std::string& member, const Arguments& args)
    {
        // Throws the no-active-workbook error before the argument is even read.
        const std::shared_ptr<Workbook>& book = activeItem(member);
        const int index = single(member, args).toInteger();
        const bool columns = member == "Columns";
        // Columns(3) passes because 3 is within 1 to kMaxColumn; Rows(0) and Columns(16385) are
        // bad arguments.
        if (index < 1 || index > (columns ? kMaxColumn : kMaxRow)) {
            badArguments(member);
        }
        // The range is on the active sheet of the active workbook, taken at the time of this call.
        // Of the two indexes, only the one the kind uses is set; the other stays 1.
        RangeRef ref{columns ? RangeRef::Kind::Column : RangeRef::Kind::Row, book->sheets[book->activeSheet]};
        (columns ? ref.column : ref.row) = index;
        return Variant(std::make_shared<RangeObject>(m_model, ref));
    }

    // The selection goes with the workbooks.
    void quitting() override { m_model->selection = {}; }
};

} // namespace

// Each call makes a new application with a model of its own, so separate applications share no
// workbooks, selection or quit state.
std::shared_ptr<Object> createExcelApplication()
{
    return std::make_shared<ApplicationObject>();
}

} // namespace tarvel::office
