// The Word server: application, documents, selection, tables, columns, cells and shading
// over one shared model; SaveAs hands the document to the RTF writer.
#include "WordServer.h"

#include "OfficeServer.h"
#include "RtfWriter.h"
#include "WordDocument.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

// The text width of Word's default page (A4 less its margins), shared by a new table's columns.
constexpr double kTextWidthPoints = WordDocumentModel::kTextWidth / 20.0;
// Word's own limit; rows have none but the argument's range, as the rows of a table cost
// nothing until they are written.
constexpr int kMaxTableColumns = 63;

struct Document {
    WordDocumentModel content;
};

struct Model : server::State<Document> {
    static constexpr server::Traits kTraits{.serverName = "Word",
                                            .collection = "Documents",
                                            .activeItem = "ActiveDocument",
                                            .noActiveItem = "没有打开的文档",
                                            .quitTakesArguments = true};
};

[[noreturn]] void noSuchMember(const char* collection, int index)
{
    throw Error(gbk::fromUtf8("集合所要求的成员不存在: ") + collection + "(" + std::to_string(index) + ")");
}

// The base class of the server's objects: the model, and the document the object belongs to
// (none for the application and its documents).
class WordObject : public server::ServerObject<Model> {
public:
    // Objects made without a document (the application and its documents collection) must never
    // call content() or table(), as both go through m_document.
    explicit WordObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document = nullptr)
        : ServerObject(std::move(model))
        , m_document(std::move(document))
    {
    }

protected:
    WordDocumentModel& content() const { return m_document->content; }
    // Takes a 0-based index. A bad index throws std::out_of_range from at() rather than the
    // server's own error.
    WordDocumentModel::Table& table(size_t index) const { return content().tables.at(index); }

    std::shared_ptr<Document> m_document;
};

class FontObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Font"; }

private:
    const Members& members() const override
    {
        // Built once and shared by every Font object. Size and Name are listed only as Put, so
        // they are set here and have no getter.
        static const Members table{
            member("Size", Put, &FontObject::setSize),
            member("Name", Put, &FontObject::setName),
        };
        return table;
    }

    Variant setSize(const std::string& member, const Arguments& args)
    {
        // The size goes to the document's single font, not to a run of text, so the last value put
        // before SaveAs applies to the whole file.
        content().fontSize = numberBetween(member, args, 1, 1638);
        return {};
    }

    Variant setName(const std::string& member, const Arguments& args)
    {
        content().fontName = single(member, args).toText();
        return {};
    }
};

// An object of one cell of a table: the table's index and the cell's row and column, from 1.
class CellPartObject : public WordObject {
public:
    // The row and column stay 1-based, as the caller gave them. The table is a 0-based index into
    // the document's tables.
    CellPartObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table, int row, int column)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
        , m_row(row)
        , m_column(column)
    {
    }

protected:
    // The cell, its row's cells made when the row is first written.
    WordDocumentModel::Cell& cell() const
    {
        WordDocumentModel::Table& t = table(m_table);
        // The rows map is keyed by 0-based row, and operator[] inserts an empty vector on first
        // touch. For example, Cell(2, 3) on a 3-column table creates rows[1] with three default
        // cells and returns the one at index 2.
        std::vector<WordDocumentModel::Cell>& cells = t.rows[m_row - 1];
        // A row that already holds cells keeps them, so text and shading put earlier to the same
        // row survive.
        if (cells.empty()) {
            cells.resize(t.columns.size());
        }
        // The column was checked against the column count before this object was made, so at()
        // stays in range for the vector just sized.
        return cells.at(static_cast<size_t>(m_column - 1));
    }

    size_t m_table;
    int m_row;
    int m_column;
};

class ShadingObject : public CellPartObject {
public:
    using CellPartObject::CellPartObject;
    std::string typeName() const override { return "Shading"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("BackgroundPatternColor", Put, &ShadingObject::setBackgroundPatternColor),
        };
        return table;
    }

    Variant setBackgroundPatternColor(const std::string& member, const Arguments& args)
    {
        const int color = single(member, args).toInteger();
        // Only wdColorAutomatic or a value from 0 to 0xFFFFFF passes. For example, 0x0000FF is red
        // in Word's 0xBBGGRR order, while -1 is refused.
        if (color != WordDocumentModel::Cell::kAutomaticColor && (color < 0 || color > 0xFFFFFF)) {
            badArguments(member);
        }
        // Reaching the cell here also creates its row if it was never written, so shading alone
        // makes a row hold cells.
        cell().backgroundColor = color;
        return {};
    }
};

class CellObject : public CellPartObject {
public:
    using CellPartObject::CellPartObject;
    std::string typeName() const override { return "Cell"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Range", Put, &CellObject::setRange),
            member("Shading", Get, &CellObject::shading),
        };
        return table;
    }

    // A text put to the cell's Range replaces what the cell holds.
    Variant setRange(const std::string& member, const Arguments& args)
    {
        cell().text = single(member, args).toText();
        return {};
    }

    Variant shading(const std::string& member, const Arguments& args)
    {
        // The shading object reaches the same cell of the same document through the same indexes,
        // so its changes land in this cell.
        return newObject<ShadingObject>(member, args, m_document, m_table, m_row, m_column);
    }
};

class ColumnObject : public WordObject {
public:
    ColumnObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table, int column)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
        , m_column(column)
    {
    }
    std::string typeName() const override { return "Column"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("PreferredWidthType", Put, &ColumnObject::setPreferredWidthType),
            member("PreferredWidth", Put, &ColumnObject::setPreferredWidth),
        };
        return table;
    }

    // m_column is 1-based; Columns.Item checked it against the column count when this object was
    // made.
    WordDocumentModel::Column& column() const { return table(m_table).columns.at(static_cast<size_t>(m_column - 1)); }

    Variant setPreferredWidthType(const std::string& member, const Arguments& args)
    {
        const int type = single(member, args).toInteger();
        // Only 1 (auto), 2 (percent) and 3 (points) are accepted. The initial 0, meaning none,
        // cannot be put back once a type is set.
        if (type < 1 || type > 3) {
            badArguments(member);
        }
        column().preferredWidthType = type;
        return {};
    }

    Variant setPreferredWidth(const std::string& member, const Arguments& args)
    {
        // The value is stored as given whatever the type, and is read in that type's unit. It must
        // lie between 0 and 1584.
        column().preferredWidth = numberBetween(member, args, 0, 1584);
        return {};
    }

    size_t m_table;
    int m_column;
};

// An object of one table as a whole: the table's index.
class TablePartObject : public WordObject {
public:
    TablePartObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
    {
    }

protected:
    size_t m_table;
};

class ColumnsObject : public TablePartObject {
public:
    using TablePartObject::TablePartObject;
    std::string typeName() const override { return "Columns"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Item", Method, &ColumnsObject::item),
            member("Count", Get, &ColumnsObject::count),
        };
        return table;
    }

    Variant item(const std::string& member, const Arguments& args)
    {
        const int index = single(member, args).toInteger();
        // The index is 1-based and checked against the table's column count. It is handed on
        // unchanged to the column object, which subtracts 1 itself.
        if (index < 1 || static_cast<size_t>(index) > table(m_table).columns.size()) {
            noSuchMember("Columns", index);
        }
        return Variant(std::make_shared<ColumnObject>(m_model, m_document, m_table, index));
    }

    Variant count(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // The count is fixed when Tables.Add made the table; no member here adds or removes
        // columns.
        return Variant(static_cast<int>(table(m_table).columns.size()));
    }
};

class TableObject : public TablePartObject {
public:
    using TablePartObject::TablePartObject;
    std::string typeName() const override { return "Table"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Columns", Get, &TableObject::columns),
            member("Cell", Method, &TableObject::cell),
        };
        return table;
    }

    Variant columns(const std::string& member, const Arguments& args)
    {
        return newObject<ColumnsObject>(member, args, m_document, m_table);
    }

    Variant cell(const std::string& member, const Arguments& args)
    {
        // Exactly two arguments, the row then the column, both 1-based.
        if (args.size() != 2) {
            badArguments(member);
        }
        const int row = args[0].toInteger();
        const int column = args[1].toInteger();
        const WordDocumentModel::Table& t = table(m_table);
        // The row is checked against rowCount, not against the rows map. A row that was never
        // written is still a valid cell, and becomes real only when something is put to it.
        if (row < 1 || row > t.rowCount || column < 1 || static_cast<size_t>(column) > t.columns.size()) {
            // Unlike Tables.Item and Columns.Item, this error names both indexes, so it is built
            // here rather than through noSuchMember.
            throw Error(gbk::fromUtf8("集合所要求的成员不存在: Cell(") + std::to_string(row) + ", " +
                        std::to_string(column) + ")");
        }
        return Variant(std::make_shared<CellObject>(m_model, m_document, m_table, row, column));
    }
};

class TablesObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Tables"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Add", Method, &TablesObject::add),
            member("Item", Method, &TablesObject::item),
            member("Count", Get, &TablesObject::count),
        };
        return table;
    }

    // Defined after RangeObject, which it must recognise as its first argument.
    Variant add(const std::string& member, const Arguments& args);

    Variant item(const std::string& member, const Arguments& args)
    {
        const int index = single(member, args).toInteger();
        // The index is 1-based, and is turned into the 0-based index the table objects carry.
        if (index < 1 || static_cast<size_t>(index) > content().tables.size()) {
            noSuchMember("Tables", index);
        }
        return Variant(std::make_shared<TableObject>(m_model, m_document, static_cast<size_t>(index - 1)));
    }

    Variant count(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        return Variant(static_cast<int>(content().tables.size()));
    }
};

class RangeObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Range"; }
    // Exposed so that Tables.Add can check that its range belongs to the document it adds to.
    const Document* document() const { return m_document.get(); }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Tables", Get, &RangeObject::tables),
        };
        return table;
    }

    Variant tables(const std::string& member, const Arguments& args)
    {
        return newObject<TablesObject>(member, args, m_document);
    }
};

// Add(Range, rows, columns[, DefaultTableBehavior, AutoFitBehavior]): a table of empty
// cells whose columns share the text width.
Variant TablesObject::add(const std::string& member, const Arguments& args)
{
    if (args.size() < 3 || args.size() > 5) {
        badArguments(member);
    }
    // The first argument must be a Range object; any other object, or a failed cast, yields null
    // and is refused below.
    const auto* range = dynamic_cast<const RangeObject*>(args[0].toObject().get());
    const int rows = args[1].toInteger();
    const int columns = args[2].toInteger();
    // A range taken from another document is refused, so tables are only added to the document
    // this collection belongs to. Columns must be from 1 to 63, while rows only need to be at
    // least 1.
    if (!range || range->document() != m_document.get() || rows < 1 || columns < 1 || columns > kMaxTableColumns) {
        badArguments(member);
    }
    // The optional DefaultTableBehavior and AutoFitBehavior are read as integers and then ignored.
    for (size_t i = 3; i < args.size(); ++i) {
        args[i].toInteger();
    }
    WordDocumentModel::Table added;
    // Each column starts with no preferred width and an equal share of the text width. For
    // example, (11906 - 2 × 1800) / 20 = 415.3 points, so 3 columns get about 138.43 points each.
    added.columns.assign(static_cast<size_t>(columns), {0, 0, kTextWidthPoints / columns});
    // Only the count is stored; no rows are allocated until a cell is written.
    added.rowCount = rows;
    content().tables.push_back(std::move(added));
    // The returned table refers to the new table by its 0-based index, which is the last position
    // in the document's tables.
    return Variant(std::make_shared<TableObject>(m_model, m_document, content().tables.size() - 1));
}

class SelectionObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Selection"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Font", Get, &SelectionObject::font),
            member("Range", Get, &SelectionObject::range),
        };
        return table;
    }

    Variant font(const std::string& member, const Arguments& args)
    {
        // The selection's font is the document's own font fields, so setting it changes the font
        // of the whole saved file.
        return newObject<FontObject>(member, args, m_document);
    }

    Variant range(const std::string& member, const Arguments& args)
    {
        return newObject<RangeObject>(member, args, m_document);
    }
};

class DocumentObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Document"; }

private:
    const Members& members() const override
    {
        static const Members table{
            member("Range", Method, &DocumentObject::range),
            member("Tables", Get, &DocumentObject::tables),
            member("SaveAs", Method, &DocumentObject::saveAs),
            member("Close", Method, &DocumentObject::close),
        };
        return table;
    }

    Variant range(const std::string& member, const Arguments& args)
    {
        return newObject<RangeObject>(member, args, m_document);
    }

    Variant tables(const std::string& member, const Arguments& args)
    {
        return newObject<TablesObject>(member, args, m_document);
    }

    // SaveAs(FileName[, FileFormat, ...]): only the name matters, the file is always RTF.
    Variant saveAs(const std::string& member, const Arguments& args)
    {
        if (args.empty()) {
            badArguments(member);
        }
        // The file name is taken as UTF-16 text for the RTF writer. Any later arguments, such as
        // FileFormat, are ignored.
        saveRtf(content(), QString::fromStdU16String(args[0].toUnicodeText()));
        return {};
    }

    // Close([SaveChanges, ...]) never saves, whatever it is given; when the closed document
    // was the active one, the last one still open takes its place.
    Variant close(const std::string&, const Arguments&)
    {
        // The document is removed from the open list by shared pointer, so every entry holding
        // this document goes.
        auto& documents = m_model->open;
        std::erase(documents, m_document);
        // Only when the closed document was the active one does the active document change. The
        // last document in the open list then becomes active, or none if the list is empty.
        if (m_model->active == m_document) {
            m_model->active = documents.empty() ? nullptr : documents.back();
        }
        return {};
    }
};

class DocumentsObject : public server::Collection<WordObject, DocumentObject> {
public:
    using Collection::Collection;
    std::string typeName() const override { return "Documents"; }

private:
    // Add([Template, ...]): always an empty document, whatever it is given.
    Variant add(const std::string&, const Arguments&) override { return open(std::make_shared<Document>()); }
};

class ApplicationObject : public server::Application<WordObject, DocumentsObject, DocumentObject> {
private:
    const Members& members() const override
    {
        // The application's common members come from applicationMembers, with Selection added to
        // them.
        static const Members table = applicationMembers({
            member("Selection", Get, &ApplicationObject::selection),
        });
        return table;
    }

    Variant selection(const std::string& member, const Arguments& args)
    {
        expectNone(member, args);
        // The selection is bound to the active document at the moment it is asked for. A selection
        // fetched earlier keeps its own document even after another becomes active.
        return Variant(std::make_shared<SelectionObject>(m_model, activeItem(member)));
    }
};

} // namespace

std::shared_ptr<Object> createWordApplication()
{
    return std::make_shared<ApplicationObject>();
}

} // namespace tarvel::office
