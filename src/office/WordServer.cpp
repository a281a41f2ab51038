// The Word server: application, documents, selection, tables, columns, cells and shading
// over one shared model, and the document written as RTF.
#include "WordServer.h"

#include "Automation.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

#include <cmath>
#include <map>

namespace tarvel::office {

using platform::Error;
namespace gbk = platform::gbk;
namespace {

constexpr int kAutomaticColor = -16777216;
// The text width of Word's default page (A4 less its margins), shared by a new table's columns.
constexpr double kTextWidthPoints = 415.3;
constexpr int kMaxTableRows = 32767;
constexpr int kMaxTableColumns = 63;

struct Document {
    WordDocumentModel content;
};

struct Model {
    bool visible = false;
    bool quit = false;
    std::vector<std::shared_ptr<Document>> documents;
    std::shared_ptr<Document> active;
};

[[noreturn]] void noSuchMember(const char* collection, int index)
{
    throw Error(gbk::fromUtf8("集合所要求的成员不存在: ") + collection + "(" + std::to_string(index) + ")");
}

class WordObject : public Object {
public:
    WordObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document)
        : m_model(std::move(model))
        , m_document(std::move(document))
    {
    }

    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args) final
    {
        if (m_model->quit) {
            throw Error(gbk::fromUtf8("Word 已退出, 无法调用 \"") + member + "\".");
        }
        return call(member, kind, args);
    }

protected:
    virtual Variant call(const std::string& member, InvokeKind kind, const Arguments& args) = 0;

    WordDocumentModel& content() const { return m_document->content; }
    WordDocumentModel::Table& table(size_t index) const { return content().tables.at(index); }

    std::shared_ptr<Model> m_model;
    std::shared_ptr<Document> m_document;
};

class FontObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Font"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyPut && member == "Size") {
            const double size = single(member, args).toDouble();
            if (size < 1 || size > 1638) {
                badArguments(member);
            }
            content().fontSize = size;
            return {};
        }
        if (kind == InvokeKind::PropertyPut && member == "Name") {
            content().fontName = single(member, args).toText();
            return {};
        }
        unknownMember(member);
    }
};

class ShadingObject : public WordObject {
public:
    ShadingObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table, int row, int column)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
        , m_row(row)
        , m_column(column)
    {
    }
    std::string typeName() const override { return "Shading"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyPut && member == "BackgroundPatternColor") {
            const int color = single(member, args).toInteger();
            if (color != kAutomaticColor && (color < 0 || color > 0xFFFFFF)) {
                badArguments(member);
            }
            table(m_table)
                .rows.at(static_cast<size_t>(m_row - 1))
                .at(static_cast<size_t>(m_column - 1))
                .backgroundColor = color;
            return {};
        }
        unknownMember(member);
    }

private:
    size_t m_table;
    int m_row;
    int m_column;
};

class CellObject : public WordObject {
public:
    CellObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table, int row, int column)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
        , m_row(row)
        , m_column(column)
    {
    }
    std::string typeName() const override { return "Cell"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        WordDocumentModel::Cell& cell =
            table(m_table).rows.at(static_cast<size_t>(m_row - 1)).at(static_cast<size_t>(m_column - 1));
        // A text put to the cell's Range replaces what the cell holds.
        if (kind == InvokeKind::PropertyPut && member == "Range") {
            cell.text = single(member, args).toText();
            return {};
        }
        if (kind == InvokeKind::PropertyGet && member == "Shading") {
            expectNone(member, args);
            return Variant(std::make_shared<ShadingObject>(m_model, m_document, m_table, m_row, m_column));
        }
        unknownMember(member);
    }

private:
    size_t m_table;
    int m_row;
    int m_column;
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

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        WordDocumentModel::Column& column = table(m_table).columns.at(static_cast<size_t>(m_column - 1));
        if (kind == InvokeKind::PropertyPut && member == "PreferredWidthType") {
            const int type = single(member, args).toInteger();
            if (type < 1 || type > 3) {
                badArguments(member);
            }
            column.preferredWidthType = type;
            return {};
        }
        if (kind == InvokeKind::PropertyPut && member == "PreferredWidth") {
            const double width = single(member, args).toDouble();
            if (width < 0 || width > 1584) {
                badArguments(member);
            }
            column.preferredWidth = width;
            return {};
        }
        unknownMember(member);
    }

private:
    size_t m_table;
    int m_column;
};

class ColumnsObject : public WordObject {
public:
    ColumnsObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
    {
    }
    std::string typeName() const override { return "Columns"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::Method && member == "Item") {
            const int index = single(member, args).toInteger();
            if (index < 1 || static_cast<size_t>(index) > table(m_table).columns.size()) {
                noSuchMember("Columns", index);
            }
            return Variant(std::make_shared<ColumnObject>(m_model, m_document, m_table, index));
        }
        if (kind == InvokeKind::PropertyGet && member == "Count") {
            expectNone(member, args);
            return Variant(static_cast<int>(table(m_table).columns.size()));
        }
        unknownMember(member);
    }

private:
    size_t m_table;
};

class TableObject : public WordObject {
public:
    TableObject(std::shared_ptr<Model> model, std::shared_ptr<Document> document, size_t table)
        : WordObject(std::move(model), std::move(document))
        , m_table(table)
    {
    }
    std::string typeName() const override { return "Table"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyGet && member == "Columns") {
            expectNone(member, args);
            return Variant(std::make_shared<ColumnsObject>(m_model, m_document, m_table));
        }
        if (kind == InvokeKind::Method && member == "Cell") {
            if (args.size() != 2) {
                badArguments(member);
            }
            const int row = args[0].toInteger();
            const int column = args[1].toInteger();
            const WordDocumentModel::Table& t = table(m_table);
            if (row < 1 || static_cast<size_t>(row) > t.rows.size() || column < 1 ||
                static_cast<size_t>(column) > t.columns.size()) {
                throw Error(gbk::fromUtf8("集合所要求的成员不存在: Cell(") + std::to_string(row) + ", " +
                            std::to_string(column) + ")");
            }
            return Variant(std::make_shared<CellObject>(m_model, m_document, m_table, row, column));
        }
        unknownMember(member);
    }

private:
    size_t m_table;
};

class RangeObject;

class TablesObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Tables"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override;
};

class RangeObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Range"; }
    const Document* document() const { return m_document.get(); }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyGet && member == "Tables") {
            expectNone(member, args);
            return Variant(std::make_shared<TablesObject>(m_model, m_document));
        }
        unknownMember(member);
    }
};

Variant TablesObject::call(const std::string& member, InvokeKind kind, const Arguments& args)
{
    if (kind == InvokeKind::Method && member == "Add") {
        if (args.size() < 3 || args.size() > 5) {
            badArguments(member);
        }
        const auto* range = dynamic_cast<const RangeObject*>(args[0].toObject().get());
        const int rows = args[1].toInteger();
        const int columns = args[2].toInteger();
        if (!range || range->document() != m_document.get() || rows < 1 || rows > kMaxTableRows || columns < 1 ||
            columns > kMaxTableColumns) {
            badArguments(member);
        }
        for (size_t i = 3; i < args.size(); ++i) {
            args[i].toInteger();
        }
        WordDocumentModel::Table added;
        added.columns.assign(static_cast<size_t>(columns), {0, 0, kTextWidthPoints / columns});
        added.rows.assign(static_cast<size_t>(rows),
                          std::vector<WordDocumentModel::Cell>(static_cast<size_t>(columns)));
        content().tables.push_back(std::move(added));
        return Variant(std::make_shared<TableObject>(m_model, m_document, content().tables.size() - 1));
    }
    if (kind == InvokeKind::Method && member == "Item") {
        const int index = single(member, args).toInteger();
        if (index < 1 || static_cast<size_t>(index) > content().tables.size()) {
            noSuchMember("Tables", index);
        }
        return Variant(std::make_shared<TableObject>(m_model, m_document, static_cast<size_t>(index - 1)));
    }
    if (kind == InvokeKind::PropertyGet && member == "Count") {
        expectNone(member, args);
        return Variant(static_cast<int>(content().tables.size()));
    }
    unknownMember(member);
}

class SelectionObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Selection"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::PropertyGet && member == "Font") {
            expectNone(member, args);
            return Variant(std::make_shared<FontObject>(m_model, m_document));
        }
        if (kind == InvokeKind::PropertyGet && member == "Range") {
            expectNone(member, args);
            return Variant(std::make_shared<RangeObject>(m_model, m_document));
        }
        unknownMember(member);
    }
};

void saveDocument(const WordDocumentModel& document, const std::string& fileName)
{
    const std::string bytes = writeRtf(document);
    QFile file(gbk::toUnicode(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        throw Error(gbk::fromUtf8("无法保存文档 \"") + fileName + "\": " + gbk::fromUnicode(file.errorString()));
    }
}

class DocumentObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Document"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::Method && member == "Range") {
            expectNone(member, args);
            return Variant(std::make_shared<RangeObject>(m_model, m_document));
        }
        if (kind == InvokeKind::PropertyGet && member == "Tables") {
            expectNone(member, args);
            return Variant(std::make_shared<TablesObject>(m_model, m_document));
        }
        if (kind == InvokeKind::Method && member == "SaveAs") {
            if (args.empty()) {
                badArguments(member);
            }
            saveDocument(content(), args[0].toText());
            return {};
        }
        if (kind == InvokeKind::Method && member == "Close") {
            auto& documents = m_model->documents;
            std::erase(documents, m_document);
            if (m_model->active == m_document) {
                m_model->active = documents.empty() ? nullptr : documents.back();
            }
            return {};
        }
        unknownMember(member);
    }
};

class DocumentsObject : public WordObject {
public:
    using WordObject::WordObject;
    std::string typeName() const override { return "Documents"; }

protected:
    Variant call(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (kind == InvokeKind::Method && member == "Add") {
            auto document = std::make_shared<Document>();
            m_model->documents.push_back(document);
            m_model->active = document;
            return Variant(std::make_shared<DocumentObject>(m_model, document));
        }
        if (kind == InvokeKind::PropertyGet && member == "Count") {
            expectNone(member, args);
            return Variant(static_cast<int>(m_model->documents.size()));
        }
        unknownMember(member);
    }
};

class ApplicationObject : public WordObject {
public:
    ApplicationObject()
        : WordObject(std::make_shared<Model>(), nullptr)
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
        if (kind == InvokeKind::PropertyGet && member == "Documents") {
            expectNone(member, args);
            return Variant(std::make_shared<DocumentsObject>(m_model, nullptr));
        }
        if (kind == InvokeKind::PropertyGet && member == "ActiveDocument") {
            expectNone(member, args);
            return Variant(std::make_shared<DocumentObject>(m_model, activeDocument(member)));
        }
        if (kind == InvokeKind::PropertyGet && member == "Selection") {
            expectNone(member, args);
            return Variant(std::make_shared<SelectionObject>(m_model, activeDocument(member)));
        }
        if (kind == InvokeKind::Method && member == "Quit") {
            m_model->quit = true;
            m_model->documents.clear();
            m_model->active.reset();
            return {};
        }
        unknownMember(member);
    }

private:
    const std::shared_ptr<Document>& activeDocument(const std::string& member) const
    {
        if (!m_model->active) {
            throw Error(gbk::fromUtf8("没有打开的文档, 无法取得 \"") + member + "\".");
        }
        return m_model->active;
    }
};

// Text for an RTF group: ASCII as it is (with RTF's own characters escaped), everything
// else as \uN? so no reader depends on the code page.
void appendRtfText(std::string& out, const std::string& gbkText)
{
    const QString text = gbk::toUnicode(gbkText);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\r' || u == '\n' || u == 0x0B) {
            out += "\\line ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
        }
    }
}

int twips(double points)
{
    return static_cast<int>(std::lround(points * 20));
}

} // namespace

std::shared_ptr<Object> createWordApplication()
{
    return std::make_shared<ApplicationObject>();
}

std::string writeRtf(const WordDocumentModel& document)
{
    std::map<int, int> colors; // Word colour -> colour table index
    for (const auto& table : document.tables) {
        for (const auto& row : table.rows) {
            for (const auto& cell : row) {
                if (cell.backgroundColor != kAutomaticColor && !colors.contains(cell.backgroundColor)) {
                    const int next = static_cast<int>(colors.size()) + 1;
                    colors.emplace(cell.backgroundColor, next);
                }
            }
        }
    }
    std::vector<int> colorOrder(colors.size());
    for (const auto& [color, index] : colors) {
        colorOrder[static_cast<size_t>(index - 1)] = color;
    }

    std::string out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    appendRtfText(out, document.fontName);
    out += ";}}\n{\\colortbl;";
    for (const int color : colorOrder) {
        out += "\\red" + std::to_string(color & 0xFF) + "\\green" + std::to_string((color >> 8) & 0xFF) + "\\blue" +
               std::to_string((color >> 16) & 0xFF) + ";";
    }
    out += "}\n";
    const std::string plain = "\\plain\\f0\\fs" + std::to_string(std::lround(document.fontSize * 2)) + " ";
    for (const auto& table : document.tables) {
        for (const auto& row : table.rows) {
            out += "\\trowd\\trgaph108\\trleft0";
            int right = 0;
            for (size_t c = 0; c < table.columns.size(); ++c) {
                const WordDocumentModel::Column& column = table.columns[c];
                const int backgroundColor = row[c].backgroundColor;
                if (backgroundColor != kAutomaticColor) {
                    out += "\\clcbpat" + std::to_string(colors.at(backgroundColor));
                }
                double width = column.width;
                switch (column.preferredWidthType) {
                case 3:
                    width = column.preferredWidth;
                    out += "\\clftsWidth3\\clwWidth" + std::to_string(twips(width));
                    break;
                case 2:
                    out += "\\clftsWidth2\\clwWidth" + std::to_string(std::lround(column.preferredWidth * 50));
                    break;
                default:
                    out += "\\clftsWidth1";
                    break;
                }
                right += twips(width);
                out += "\\cellx" + std::to_string(right);
            }
            out += "\n";
            for (const auto& cell : row) {
                out += "\\pard\\intbl" + plain;
                appendRtfText(out, cell.text);
                out += "\\cell\n";
            }
            out += "\\row\n";
        }
    }
    out += "\\pard" + plain + "\n}\n";
    return out;
}

} // namespace tarvel::office
