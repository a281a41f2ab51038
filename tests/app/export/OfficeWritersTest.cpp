// The "excel" and "Word" commands on the real main window: the automation calls of each
// writer against the steps they must follow, the files read back by a real reader, Office
// missing, a member the server lacks, and rows deleted while a writer lets messages through.
#include "ExportWindow.h"

#include "app/export/ListView2Doc.h"
#include "app/export/ListView2Excel.h"
#include "office/Automation.h"
#include "platform/text/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cmath>

using namespace tarvel;
using exporttest::readBytes;
using platform::gbk::fromUtf8;
namespace automation = tarvel::office;

namespace {

// Appends more to the end of to, keeping the order of both.
void append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A server object that passes every call to the real one, wraps what comes back the same
// way, and lacks one member, as a server of another version might.
class LackingObject : public office::Object {
public:
    // Wraps a real server object; m_lacking names the one member this wrapper refuses.
    LackingObject(std::shared_ptr<office::Object> real, std::string lacking)
        : m_real(std::move(real))
        , m_lacking(std::move(lacking))
    {
    }
    std::string typeName() const override { return m_real->typeName(); }
    // A call to the lacking member goes to unknownMember; the test using this wrapper expects the
    // writer to stop there with an error box naming the member.
    office::Variant invoke(const std::string& member, office::InvokeKind kind, const office::Arguments& args) override
    {
        if (member == m_lacking) {
            unknownMember(member);
        }
        // Arguments that are wrappers are replaced by the objects inside them, since the real
        // server is passed its own objects; Word's Tables Add, for one, takes a range object.
        office::Arguments unwrapped = args;
        for (office::Variant& arg : unwrapped) {
            if (arg.isObject()) {
                if (auto* own = dynamic_cast<LackingObject*>(arg.toObject().get())) {
                    arg = office::Variant(own->m_real);
                }
            }
        }
        office::Variant result = m_real->invoke(member, kind, unwrapped);
        // Objects returned are wrapped again, so everything reached from the server lacks the
        // member too, e.g. Interior on a cell returned by Cells.
        if (result.isObject()) {
            return office::Variant(std::make_shared<LackingObject>(result.toObject(), m_lacking));
        }
        return result;
    }

private:
    // The real object every call goes to.
    std::shared_ptr<office::Object> m_real;
    // The member name this wrapper refuses.
    std::string m_lacking;
};

// Records the text of every automation call in calls, lets onCall react to each as it happens, and
// puts back in TearDown the recorder and every server factory a test replaced.
class OfficeWriters : public exporttest::ExportWindow {
protected:
    void SetUp() override
    {
        ExportWindow::SetUp();
        // setRecorder returns the recorder in place before, kept to be restored in TearDown.
        m_previousRecorder = office::setRecorder([this](const office::Call& call) {
            calls.push_back(call.describe());
            if (onCall) {
                // onCall sees the call after it has been added, so calls.back() and counts already
                // include it.
                onCall(calls.back());
            }
        });
    }
    void TearDown() override
    {
        office::setRecorder(m_previousRecorder);
        // Each saved factory is registered again under its ProgID before the window is torn down.
        for (auto& [progId, factory] : m_replaced) {
            office::registerProgId(progId, factory);
        }
        ExportWindow::TearDown();
    }

    void replaceServer(const std::string& progId, office::Factory factory)
    {
        // An empty factory unregisters the ProgID, so no server can be created; either way the
        // factory registered before is kept for TearDown.
        office::Factory previous =
            factory ? office::registerProgId(progId, std::move(factory)) : office::unregisterProgId(progId);
        m_replaced.emplace_back(progId, std::move(previous));
    }
    void lackMember(const std::string& progId, const std::string& member)
    {
        // registerProgId returns the factory it replaces, so registering an empty one and putting
        // the real one straight back reads the real factory without a lasting change.
        office::Factory real = office::registerProgId(progId, {});
        office::registerProgId(progId, real);
        // Every server the writer creates is a fresh real one inside a wrapper lacking member.
        replaceServer(progId, [real, member] { return std::make_shared<LackingObject>(real(), member); });
    }

    void addTwoRows()
    {
        // Though added first, this row comes second in the expected calls: the writers follow the
        // list's order, in which 13800138000 comes first.
        addRow("13912345678", "广东", "广州", "中国移动");
        addRow("13800138000", "北京", "北京", "中国联通");
    }

    // The texts of the calls, in GBK as the recorder describes them.
    static std::vector<std::string> gbkLines(std::initializer_list<std::string> utf8)
    {
        std::vector<std::string> lines;
        for (const std::string& line : utf8) {
            lines.push_back(fromUtf8(line));
        }
        return lines;
    }

    // Every described call since SetUp or since a test last cleared it, in order.
    std::vector<std::string> calls;
    // Called with each call's text as it is recorded; unset when empty.
    std::function<void(const std::string&)> onCall;

private:
    office::Recorder m_previousRecorder;
    // ProgID and the factory registered before a test replaced it.
    std::vector<std::pair<std::string, office::Factory>> m_replaced;
};

// The four column captions of the main window's list, the header texts of both writers.
const char* const kCaptions[] = {"手机", "省", "市", "类型"};

// Steps 1 to 12 of the workbook for the main window's list: four 120-pixel columns, the list
// font "MS Sans Serif" at 8 points.
std::vector<std::string> excelHeaderCalls()
{
    // Excel is made visible, one workbook added, font size, name and style set on all cells, and
    // cell A1 selected before columns and header are set.
    std::vector<std::string> calls = {
        "put Visible(b:true)",
        "get Workbooks()",
        "call Add(i:1) -> result",
        "get ActiveWorkbook()",
        "get Sheets(i:1)",
        "call Select()",
        "get Cells()",
        "call Select()",
        "get Selection()",
        "get Font()",
        "put Size(i:8)",
        "get Selection()",
        "get Font()",
        "put Name(s:MS Sans Serif)",
        "get Selection()",
        "get Font()",
        "put FontStyle(s:" + fromUtf8("常规") + ")",
        "get Cells(i:1, i:1)",
        "call Select()",
    };
    // 46.15384615384615 is 120 / 2.6, the width passed for each 120-pixel column; a 100-pixel
    // column gives 100 / 2.6 = 38.46153846153846.
    for (int i = 1; i <= 4; ++i) {
        calls.push_back("get Columns(i:" + std::to_string(i) + ")");
        calls.push_back("put ColumnWidth(d:46.15384615384615)");
    }
    // For each header cell the writer sets row 1's height again, writes the caption, then fetches
    // the cell a second time for its shading, so "get Rows(i:1)" appears four times.
    for (int i = 1; i <= 4; ++i) {
        const std::string cell = "get Cells(i:1, i:" + std::to_string(i) + ")";
        append(calls,
               {"get Rows(i:1)", "put RowHeight(i:20)", cell, "put Value(s:" + fromUtf8(kCaptions[i - 1]) + ")", cell,
                "get Interior()", "put ColorIndex(i:15)", "put Pattern(i:1)", "put PatternColorIndex(i:-4105)"});
    }
    return calls;
}

// sheetRow 2 is the list's first row, under the header in row 1; the height 16 is set once per
// row, then the texts fill columns 1, 2, 3 and so on.
std::vector<std::string> excelRowCalls(int sheetRow, std::initializer_list<const char*> texts)
{
    const std::string row = std::to_string(sheetRow);
    // A data row is 16 high against the header's 20.
    std::vector<std::string> calls = {"get Rows(i:" + row + ")", "put RowHeight(i:16)"};
    int column = 1;
    for (const char* text : texts) {
        calls.push_back("get Cells(i:" + row + ", i:" + std::to_string(column++) + ")");
        // Texts are expected in GBK, the encoding in which the recorder describes the calls.
        calls.push_back("put Value(s:" + fromUtf8(text) + ")");
    }
    return calls;
}

// The path is given in UTF-8 with the "u:" tag, and Excel quits after saving.
std::vector<std::string> excelEndCalls(const QString& path)
{
    return {"get ActiveWorkbook()", "call SaveAs(u:" + path.toStdString() + ") -> result", "call Quit() -> result"};
}

// Steps 1 to 10 of the document for the main window's list with rows list rows.
std::vector<std::string> wordHeaderCalls(int rows)
{
    // Word stays hidden; the table gets one row per list row plus the header, at least two, so the
    // empty list gives a header and one empty row: max(0 + 1, 2) = 2, while two rows give 3.
    std::vector<std::string> calls = {
        "put Visible(b:false)", "get Documents()",
        "call Add() -> result", "get Selection()",
        "get Font()",           "put Size(i:8)",
        "get Font()",           "put Name(s:MS Sans Serif)",
        "get Range()",          "get ActiveDocument()",
        "get Tables()",         "call Add(o, i:" + std::to_string(std::max(rows + 1, 2)) + ", i:4, i:1, i:0)",
        "get ActiveDocument()", "call Range() -> result",
        "get Tables()",         "call Item(i:1) -> result",
    };
    for (int i = 1; i <= 4; ++i) {
        const std::string item = "call Item(i:" + std::to_string(i) + ") -> result";
        // Columns is fetched anew for each of the two width properties, and the width is 240,
        // twice the column's 120 pixels.
        append(calls, {"get Columns()", item, "put PreferredWidthType(i:3)", "get Columns()", item,
                       "put PreferredWidth(i:240)"});
    }
    for (int i = 1; i <= 4; ++i) {
        // 14737632 is 0xE0E0E0, which the document read back shows as the colour 224,224,224.
        append(calls, {"call Cell(i:1, i:" + std::to_string(i) + ") -> result",
                       "put Range(s:" + fromUtf8(kCaptions[i - 1]) + ")", "get Shading()",
                       "put BackgroundPatternColor(i:14737632)"});
    }
    return calls;
}

// tableRow 2 is the list's first row under the header; each text fills the next cell from column
// 1.
std::vector<std::string> wordRowCalls(int tableRow, std::initializer_list<const char*> texts)
{
    std::vector<std::string> calls;
    int column = 1;
    for (const char* text : texts) {
        calls.push_back("call Cell(i:" + std::to_string(tableRow) + ", i:" + std::to_string(column++) + ") -> result");
        calls.push_back("put Range(s:" + fromUtf8(text) + ")");
    }
    return calls;
}

std::vector<std::string> wordEndCalls(const QString& path)
{
    // Unlike Excel, SaveAs returns nothing here, and the document is closed before Word quits.
    return {"get ActiveDocument()", "call SaveAs(u:" + path.toStdString() + ")", "get ActiveDocument()", "call Close()",
            "call Quit()"};
}

// The workbook as openpyxl reads it: per cell its value, type and fill; widths and heights.
QJsonObject readWorkbook(const QString& path)
{
    // max_col=5 reads column E as well, so a fifth text written past the list's four columns can
    // be checked; a fill colour is only reported for a cell that has a pattern.
    static const char* const script = R"(
import json, sys, openpyxl
# A file object: openpyxl judges a file name by its extension, and this one may end in .xls.
ws = openpyxl.load_workbook(open(sys.argv[1], "rb")).worksheets[0]
cells = {}
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=5):
    for c in row:
        cells[c.coordinate] = {"value": c.value, "type": c.data_type, "fill": c.fill.patternType,
                               "color": c.fill.fgColor.rgb if c.fill.patternType else None,
                               "font": c.font.name, "size": c.font.sz}
print(json.dumps({"rows": ws.max_row, "cells": cells,
                  "widths": {k: ws.column_dimensions[k].width for k in "ABCD"},
                  "heights": {str(r): ws.row_dimensions[r].height for r in range(1, ws.max_row + 1)}}))
)";
    QProcess python;
    // The script is run with -c and the workbook's path as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty object, so every field read from it is empty or zero
    // and the checks fail.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// An RTF document reduced to what the tests check: the code page, the font table, the
// colour table and each table row's cells with their text and background colour.
struct RtfDocument {
    // The number after \ansicpg; 0 when the document has none.
    int codePage = 0;
    std::string fontName;
    // Entry 0, the automatic colour, is not stored, so colour index 1 is colors[0].
    std::vector<std::string> colors; // "r,g,b", index 1 first
    struct Cell {
        QString text;
        std::string background; // "r,g,b" or empty
        // The width from the cell's \clwWidth, in twips; 0 when the row gives none.
        int width = 0;          // twips
    };
    // One entry per \row, each holding the cells that row closed with \cell.
    std::vector<std::vector<Cell>> rows;
};

// Scans the bytes once: braces push and pop the current destination, so the font and colour tables
// end at their closing brace; control words change the state, and any other byte is text, a table
// entry or ignored.
RtfDocument parseRtf(const QByteArray& bytes)
{
    RtfDocument doc;
    std::vector<int> pendingShading;
    std::vector<int> pendingWidths;
    std::vector<RtfDocument::Cell> row;
    QString text;
    std::string destination;
    std::vector<std::string> destinations;
    int shading = 0;
    int red = 0, green = 0, blue = 0;
    int colorEntries = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '{') {
            destinations.push_back(destination);
            ++i;
        } else if (c == '}') {
            destination = destinations.back();
            destinations.pop_back();
            ++i;
        } else if (c == '\\' && i + 1 < bytes.size() && !QChar::isLetter(static_cast<uchar>(bytes[i + 1]))) {
            text += QChar::fromLatin1(bytes[i + 1]);
            i += 2;
        } else if (c == '\\') {
            qsizetype j = i + 1;
            while (j < bytes.size() && QChar::isLetter(static_cast<uchar>(bytes[j]))) {
                ++j;
            }
            // A control word is the letters after the backslash, then an optional signed number.
            const std::string word = bytes.mid(i + 1, j - i - 1).toStdString();
            qsizetype k = j;
            while (k < bytes.size() && (bytes[k] == '-' || QChar::isDigit(static_cast<uchar>(bytes[k])))) {
                ++k;
            }
            // A word without a number gets 0, as toInt gives for an empty array; \trowd and \cell
            // need none.
            const int value = bytes.mid(j, k - j).toInt();
            // One space after a control word only ends it and is not text.
            if (k < bytes.size() && bytes[k] == ' ') {
                ++k;
            }
            i = k;
            if (word == "fonttbl" || word == "colortbl") {
                destination = word;
            } else if (word == "ansicpg") {
                doc.codePage = value;
            } else if (word == "red") {
                red = value;
            } else if (word == "green") {
                green = value;
            } else if (word == "blue") {
                blue = value;
            } else if (word == "u") {
                // The value is one UTF-16 unit; a negative value, as RTF writes units above 32767,
                // wraps modulo 65536, so -28322 becomes 37214.
                text += QChar(static_cast<char16_t>(value));
                if (i < bytes.size() && bytes[i] == '?') {
                    ++i;
                }
            } else if (word == "trowd") {
                // \trowd starts a row's definition: the cell widths and shadings gathered for the
                // row before are dropped.
                pendingShading.clear();
                pendingWidths.clear();
                shading = 0;
            } else if (word == "clcbpat") {
                // Colour index for the cell being defined, taken when its \cellx comes.
                shading = value;
            } else if (word == "clwWidth") {
                pendingWidths.push_back(value);
            } else if (word == "cellx") {
                // \cellx ends one cell's definition, so the n-th shading belongs to the n-th cell;
                // unshaded cells keep 0.
                pendingShading.push_back(shading);
                shading = 0;
            } else if (word == "cell") {
                RtfDocument::Cell cell;
                cell.text = text;
                const size_t n = row.size();
                // The n-th cell written takes the n-th definition; colour index k is colors[k - 1]
                // because the automatic colour is not stored.
                if (n < pendingShading.size() && pendingShading[n] > 0) {
                    cell.background = doc.colors.at(static_cast<size_t>(pendingShading[n] - 1));
                }
                cell.width = n < pendingWidths.size() ? pendingWidths[n] : 0;
                row.push_back(cell);
                text.clear();
            } else if (word == "row") {
                doc.rows.push_back(row);
                row.clear();
            } else if (word == "pard") {
                // A new paragraph drops any text gathered before it, so text preceding a cell's
                // paragraph does not join that cell.
                text.clear();
            }
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else {
            // Only the first font's name is kept: its first ";" ends the name and switches to
            // "font-done", where later characters are ignored.
            if (destination == "fonttbl") {
                if (c == ';') {
                    destination = "font-done";
                } else {
                    doc.fontName += c;
                }
            } else if (destination == "colortbl") {
                // The first entry, before the first ';', is the automatic colour (index 0).
                if (c == ';' && colorEntries++ > 0) {
                    // After \red224\green224\blue224 and the second ";", colors[0] becomes
                    // "224,224,224".
                    doc.colors.push_back(std::to_string(red) + "," + std::to_string(green) + "," +
                                         std::to_string(blue));
                }
                if (c == ';') {
                    red = green = blue = 0;
                }
            } else {
                text += QChar::fromLatin1(c);
            }
            ++i;
        }
    }
    return doc;
}

} // namespace

// An empty list gives exactly the header steps and the closing steps, one information box without
// owner, the file opened, and a workbook of one shaded header row.
TEST_F(OfficeWriters, TheWorkbookOfAnEmptyListIsTheShadedHeaderRow)
{
    const QString path = pathOf(QStringLiteral("客户资料.xls"));
    exportWith(form->suiButton8, path);

    std::vector<std::string> expected = excelHeaderCalls();
    append(expected, excelEndCalls(path));
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, "ListView2Excel");
    EXPECT_EQ(dialogs->boxes[0].icon, platform::MessageIcon::Information);
    EXPECT_FALSE(dialogs->boxes[0].hadOwner);
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});

    const QJsonObject book = readWorkbook(path);
    EXPECT_EQ(book[QLatin1String("rows")].toInt(), 1);
    const QJsonObject cells = book[QLatin1String("cells")].toObject();
    const char* const header[] = {"A1", "B1", "C1", "D1"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(header[i]);
        const QJsonObject cell = cells[QLatin1String(header[i])].toObject();
        EXPECT_EQ(cell[QLatin1String("value")].toString(), QString::fromUtf8(kCaptions[i]));
        EXPECT_EQ(cell[QLatin1String("fill")].toString(), QStringLiteral("solid"));
        // Every header cell is solid filled; the reader reports that fill as FFC0C0C0.
        EXPECT_EQ(cell[QLatin1String("color")].toString(), QStringLiteral("FFC0C0C0"));
        EXPECT_EQ(cell[QLatin1String("font")].toString(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(cell[QLatin1String("size")].toDouble(), 8.0);
    }
    // The file stores a column width as Excel does: the width in characters rounded to whole
    // pixels (7 per character), plus 5 pixels of padding, in 1/256 characters.
    const double stored = std::trunc((std::trunc(46.15384615384615 * 7 + 0.5) + 5) / 7 * 256) / 256;
    const QJsonObject widths = book[QLatin1String("widths")].toObject();
    for (const char* column : {"A", "B", "C", "D"}) {
        EXPECT_DOUBLE_EQ(widths[QLatin1String(column)].toDouble(), stored) << column;
    }
    // Row 1 keeps the height 20 set for the header.
    EXPECT_EQ(book[QLatin1String("heights")].toObject()[QLatin1String("1")].toDouble(), 20.0);
}

// Two rows go in the list's order under the header, each text a string cell without fill, and the
// box appears only after Excel has quit.
TEST_F(OfficeWriters, TheWorkbookHoldsEachRowAsTextsUnderItsHeader)
{
    addTwoRows();
    const QString path = pathOf(QStringLiteral("two.xls"));
    std::string lastCallWhileBoxIsUp;
    // Records which call came last when the finishing box appeared.
    dialogs->whileBoxIsUp = [&] { lastCallWhileBoxIsUp = calls.back(); };
    exportWith(form->suiButton8, path);

    std::vector<std::string> expected = excelHeaderCalls();
    append(expected, excelRowCalls(2, {"13800138000", "北京", "北京", "中国联通"}));
    append(expected, excelRowCalls(3, {"13912345678", "广东", "广州", "中国移动"}));
    append(expected, excelEndCalls(path));
    EXPECT_EQ(calls, expected);
    // Quit comes before the box, so Excel is gone when the user is told the export has finished.
    EXPECT_EQ(lastCallWhileBoxIsUp, "call Quit() -> result");

    const QJsonObject book = readWorkbook(path);
    EXPECT_EQ(book[QLatin1String("rows")].toInt(), 3);
    const QJsonObject cells = book[QLatin1String("cells")].toObject();
    const std::pair<const char*, const char*> expectedCells[] = {
        {"A2", "13800138000"}, {"B2", "北京"}, {"C2", "北京"}, {"D2", "中国联通"},
        {"A3", "13912345678"}, {"B3", "广东"}, {"C3", "广州"}, {"D3", "中国移动"},
    };
    for (const auto& [name, value] : expectedCells) {
        SCOPED_TRACE(name);
        const QJsonObject cell = cells[QLatin1String(name)].toObject();
        EXPECT_EQ(cell[QLatin1String("value")].toString(), QString::fromUtf8(value));
        // Type "s" means each value is stored as text, so 13800138000 is not read as a number.
        EXPECT_EQ(cell[QLatin1String("type")].toString(), QStringLiteral("s"));
        // Only the header row is shaded; data cells have no fill.
        EXPECT_TRUE(cell[QLatin1String("fill")].isNull());
        EXPECT_EQ(cell[QLatin1String("font")].toString(), QStringLiteral("MS Sans Serif"));
    }
    const QJsonObject heights = book[QLatin1String("heights")].toObject();
    EXPECT_EQ(heights[QLatin1String("2")].toDouble(), 16.0);
    EXPECT_EQ(heights[QLatin1String("3")].toDouble(), 16.0);
}

// An empty list gives a document with a shaded header row and one empty row, declared in code page
// 936, the code page of GBK, with the list's font.
TEST_F(OfficeWriters, TheDocumentOfAnEmptyListIsAHeaderRowAndOneEmptyRow)
{
    const QString path = pathOf(QStringLiteral("客户资料.doc"));
    exportWith(form->suiButton9, path);

    std::vector<std::string> expected = wordHeaderCalls(0);
    append(expected, wordEndCalls(path));
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, "ListView2Doc");
    EXPECT_EQ(dialogs->boxes[0].icon, platform::MessageIcon::Information);
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});

    const RtfDocument doc = parseRtf(readBytes(path));
    EXPECT_EQ(doc.codePage, 936);
    EXPECT_EQ(doc.fontName, "MS Sans Serif");
    ASSERT_EQ(doc.rows.size(), 2u);
    // Four columns of 240 points would be 19,200 twips; narrowed alike, they share the 8,306
    // twips between the margins of the A4 page.
    const int widths[] = {2077, 2076, 2077, 2076};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(doc.rows[0].size(), 4u);
        EXPECT_EQ(doc.rows[0][i].text, QString::fromUtf8(kCaptions[i]));
        EXPECT_EQ(doc.rows[0][i].background, "224,224,224");
        // 2077 + 2076 + 2077 + 2076 = 8306, the 11906-twip page less 1800-twip margins on each
        // side; 8306 / 4 = 2076.5, so the columns take the extra twip by turns.
        EXPECT_EQ(doc.rows[0][i].width, widths[i]);
        EXPECT_EQ(doc.rows[1][i].text, QString());
        // The empty row has no background, only the header is shaded.
        EXPECT_EQ(doc.rows[1][i].background, "");
    }
}

// Two list rows fill table rows 2 and 3 after the header, in the list's order, and read back as
// the same texts.
TEST_F(OfficeWriters, TheDocumentTableHoldsEachRowUnderItsHeader)
{
    addTwoRows();
    const QString path = pathOf(QStringLiteral("two.doc"));
    exportWith(form->suiButton9, path);

    std::vector<std::string> expected = wordHeaderCalls(2);
    append(expected, wordRowCalls(2, {"13800138000", "北京", "北京", "中国联通"}));
    append(expected, wordRowCalls(3, {"13912345678", "广东", "广州", "中国移动"}));
    append(expected, wordEndCalls(path));
    EXPECT_EQ(calls, expected);

    const RtfDocument doc = parseRtf(readBytes(path));
    ASSERT_EQ(doc.rows.size(), 3u);
    const char* const rows[2][4] = {{"13800138000", "北京", "北京", "中国联通"},
                                    {"13912345678", "广东", "广州", "中国移动"}};
    for (size_t r = 0; r < 2; ++r) {
        ASSERT_EQ(doc.rows[r + 1].size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(doc.rows[r + 1][i].text, QString::fromUtf8(rows[r][i])) << r << " " << i;
        }
    }
}

// With the server's ProgID unregistered, each writer shows its own error box in GBK without owner
// and makes no automation call, yet the shell is still asked to open the name, at which no file
// exists.
TEST_F(OfficeWriters, WithOfficeMissingTheErrorBoxComesAndTheShellStillOpensTheName)
{
    struct Case {
        const char* progId;
        QPushButton* button;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"Excel.Application", form->suiButton8, "启动 Excel 出错, 可能是没有安装Excel.", "ListView2Excel"},
        {"Word.Application", form->suiButton9, "启动 Word 出错, 可能是没有安装Word.", "ListView2Doc"},
    };
    addTwoRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        // An empty factory unregisters the ProgID until TearDown puts it back.
        replaceServer(c.progId, {});
        dialogs->boxes.clear();
        dialogs->opened.clear();
        calls.clear();
        // The path is the caption without an extension.
        const QString path = pathOf(QString::fromUtf8(c.caption));
        exportWith(c.button, path);

        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].text, fromUtf8(c.text));
        EXPECT_EQ(dialogs->boxes[0].caption, c.caption);
        EXPECT_EQ(dialogs->boxes[0].icon, platform::MessageIcon::Error);
        EXPECT_FALSE(dialogs->boxes[0].hadOwner);
        // Creating the server fails before anything is recorded.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A server lacking Interior (Excel) or Shading (Word), both first used for the header shading,
// makes the writer stop at that call with an error box naming the member in quotes; nothing is
// saved or opened.
TEST_F(OfficeWriters, AMemberTheServerLacksStopsTheWriterAndNothingIsSavedOrOpened)
{
    struct Case {
        const char* progId;
        QPushButton* button;
        const char* member;
        const char* file;
    };
    const Case cases[] = {
        {"Excel.Application", form->suiButton8, "Interior", "lacking.xls"},
        {"Word.Application", form->suiButton9, "Shading", "lacking.doc"},
    };
    addTwoRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        lackMember(c.progId, c.member);
        dialogs->boxes.clear();
        calls.clear();
        const QString path = pathOf(QString::fromLatin1(c.file));
        exportWith(c.button, path);

        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(dialogs->boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
        EXPECT_NE(dialogs->boxes[0].text.find(std::string("\"") + c.member + "\""), std::string::npos);
        ASSERT_FALSE(calls.empty());
        // The member's get is the last call recorded: no call follows it.
        EXPECT_EQ(calls.back(), "get " + std::string(c.member) + "()");
        EXPECT_TRUE(dialogs->opened.empty());
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(OfficeWriters, RowsDeletedWhileAWriterLetsMessagesThroughEndItsRows)
{
    // Each writer gets three rows; during the first data row a zero timer empties the list, and
    // the writer must stop after that row.
    for (QPushButton* button : {form->suiButton8, form->suiButton9}) {
        const bool excel = button == form->suiButton8;
        SCOPED_TRACE(excel ? "excel" : "Word");
        // Counts exact matches among the recorded calls.
        const auto count = [this](const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
        list().clear();
        addTwoRows();
        addRow("15012345678", "上海", "上海", "中国电信");
        calls.clear();
        // Queued while the first row is written, so it runs in the pass after that row.
        const std::string firstRowCall = excel ? "put RowHeight(i:16)" : "call Cell(i:2, i:1) -> result";
        onCall = [&](const std::string& call) {
            // count == 1 queues the clear only at the first occurrence; the timer fires when the
            // writer next lets messages through, after that row.
            if (call == firstRowCall && count(call) == 1) {
                QTimer::singleShot(0, form.get(), [this] { list().clear(); });
            }
        };
        const QString path = pathOf(excel ? QStringLiteral("deleted.xls") : QStringLiteral("deleted.doc"));
        exportWith(button, path);
        // onCall captures this pass's locals by reference, so it is unset before they go out of
        // scope.
        onCall = nullptr;

        if (excel) {
            EXPECT_EQ(count("get Rows(i:2)"), 1);
            EXPECT_EQ(count("get Rows(i:3)"), 0);
            // The saved workbook has the header and one row.
            EXPECT_EQ(readWorkbook(path)[QLatin1String("rows")].toInt(), 2);
        } else {
            // The table was made for four rows, the header plus three, before the list was
            // emptied, so rows 3 and 4 stay in the document empty.
            EXPECT_EQ(count("call Add(o, i:4, i:4, i:1, i:0)"), 1);
            EXPECT_EQ(count("call Cell(i:3, i:1) -> result"), 0);
            const RtfDocument doc = parseRtf(readBytes(path));
            ASSERT_EQ(doc.rows.size(), 4u);
            EXPECT_EQ(doc.rows[1][0].text, QStringLiteral("13800138000"));
            EXPECT_EQ(doc.rows[2][0].text, QString());
            EXPECT_EQ(doc.rows[3][0].text, QString());
        }
        // opened is not cleared between the writers, so its last entry is this pass's file.
        EXPECT_EQ(dialogs->opened.back(), path);
    }
}

// A fifth sub-text on a list with four columns: Excel writes it to E2, while Word's four-column
// table has no fifth cell and leaves it out.
TEST_F(OfficeWriters, ASubTextPastTheListsColumnsGoesToColumnEOrIsLeftOutOfTheTable)
{
    addRow("13800138000", "北京", "北京", "中国联通");
    // The list keeps GBK texts, so the sub-text is converted before it is added.
    list().addSubItem(0, fromUtf8("备注"));
    const QString book = pathOf(QStringLiteral("extra.xls"));
    const QString doc = pathOf(QStringLiteral("extra.doc"));
    exportWith(form->suiButton8, book);
    exportWith(form->suiButton9, doc);

    EXPECT_EQ(dialogs->opened, (std::vector<QString>{book, doc}));
    const QJsonObject cells = readWorkbook(book)[QLatin1String("cells")].toObject();
    EXPECT_EQ(cells[QLatin1String("D2")].toObject()[QLatin1String("value")].toString(), QStringLiteral("中国联通"));
    EXPECT_EQ(cells[QLatin1String("E2")].toObject()[QLatin1String("value")].toString(), QStringLiteral("备注"));
    // Word fills cell (2, 4) and never asks for cell (2, 5).
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call Cell(i:2, i:4) -> result"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call Cell(i:2, i:5) -> result"), 0);
    const RtfDocument table = parseRtf(readBytes(doc));
    ASSERT_EQ(table.rows.size(), 2u);
    ASSERT_EQ(table.rows[1].size(), 4u);
    EXPECT_EQ(table.rows[1][3].text, QStringLiteral("中国联通"));
}

// A list without columns is handed to both writers directly: Excel gets one 100-pixel column, 100
// / 2.6 = 38.46153846153846, and no header row; Word a two-row, one-column table 200 wide, twice
// the pixels, without shading.
TEST_F(OfficeWriters, AListWithoutColumnsGivesOneColumnOf100Pixels)
{
    platform::ListView view;
    const int row = view.items()->add();
    view.items()->setCaption(row, "13800138000");
    // Called without the window, so no save dialog is involved; the recorder set in SetUp still
    // records the calls.
    exporting::ListView2Excel(view, pathOf(QStringLiteral("none.xls")));
    // Excel's calls are kept and cleared, so calls then holds Word's alone.
    const std::vector<std::string> excelCalls = calls;
    calls.clear();
    exporting::ListView2Doc(view, pathOf(QStringLiteral("none.doc")));

    const auto has = [](const std::vector<std::string>& in, const std::string& call) {
        return std::count(in.begin(), in.end(), call);
    };
    EXPECT_EQ(has(excelCalls, "put ColumnWidth(d:38.46153846153846)"), 1);
    EXPECT_EQ(has(excelCalls, "get Rows(i:1)"), 0);
    EXPECT_EQ(has(excelCalls, "put Value(s:13800138000)"), 1);
    EXPECT_EQ(has(calls, "call Add(o, i:2, i:1, i:1, i:0)"), 1);
    EXPECT_EQ(has(calls, "put PreferredWidth(i:200)"), 1);
    EXPECT_EQ(has(calls, "get Shading()"), 0);
    const RtfDocument doc = parseRtf(readBytes(pathOf(QStringLiteral("none.doc"))));
    // The table's first row stays an empty header and the item fills row 2.
    ASSERT_EQ(doc.rows.size(), 2u);
    EXPECT_EQ(doc.rows[1][0].text, QStringLiteral("13800138000"));
}

// Both writers keep each text exactly as given: Excel as string cells, Word as cell text, with no
// apostrophe added.
TEST_F(OfficeWriters, AFormulaAndAScriptArriveInTheWorkbookAndTheDocumentAsText)
{
    // Texts a hostile search page could answer; the writers' cells keep them as they are,
    // without the apostrophe the CSV file puts in front.
    const char* const texts[] = {"=HYPERLINK(\"http://evil.test/\",\"click\")",
                                 "=cmd|' /C calc'!A0",
                                 "<script>alert(1)</script>",
                                 "@SUM(1+1)",
                                 "-2+3",
                                 "{\\rtf1 \\par}"};
    // The last text holds braces and backslashes; it reads back unchanged only if the document
    // escapes them, as parseRtf would otherwise take them as a group and control words.
    addRow("13800138000", texts[0], texts[1], texts[2]);
    addRow("13900000000", texts[3], texts[4], texts[5]);
    const std::pair<const char*, const char*> expectedCells[] = {
        {"B2", texts[0]}, {"C2", texts[1]}, {"D2", texts[2]}, {"B3", texts[3]}, {"C3", texts[4]}, {"D3", texts[5]},
    };

    const QString book = pathOf(QStringLiteral("hostile.xls"));
    exportWith(form->suiButton8, book);
    const QJsonObject cells = readWorkbook(book)[QLatin1String("cells")].toObject();
    for (const auto& [name, text] : expectedCells) {
        SCOPED_TRACE(name);
        const QJsonObject cell = cells[QLatin1String(name)].toObject();
        EXPECT_EQ(cell[QLatin1String("value")].toString(), QString::fromUtf8(text));
        // Type "s" means the formula texts are stored as text, not as formulas.
        EXPECT_EQ(cell[QLatin1String("type")].toString(), QStringLiteral("s"));
    }

    const QString document = pathOf(QStringLiteral("hostile.doc"));
    exportWith(form->suiButton9, document);
    const RtfDocument doc = parseRtf(readBytes(document));
    ASSERT_EQ(doc.rows.size(), 3u);
    for (const auto& [name, text] : expectedCells) {
        SCOPED_TRACE(name);
        // A cell name such as "B2" gives row '2' - '1' = 1 and column 'B' - 'A' = 1; table row 0
        // is the header.
        const size_t row = static_cast<size_t>(name[1] - '1');
        const size_t column = static_cast<size_t>(name[0] - 'A');
        ASSERT_EQ(doc.rows[row].size(), 4u);
        EXPECT_EQ(doc.rows[row][column].text, QString::fromUtf8(text));
    }
    EXPECT_EQ(dialogs->opened, (std::vector<QString>{book, document}));
}

TEST_F(OfficeWriters, TheDocumentTakesAHundredThousandRowsInATableThatFitsThePage)
{
    // Every call recorded would hold a million texts: this test looks at the file alone.
    office::setRecorder({});
    // With recording off, the writer runs as in use; TearDown still restores the earlier recorder.
    constexpr int kRows = 100000;
    for (int i = 0; i < kRows; ++i) {
        addRow(std::to_string(13000000000LL + i), "广东", "深圳", "中国移动");
    }
    const QString path = pathOf(QStringLiteral("large.doc"));
    exportWith(form->suiButton9, path);

    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].caption, "ListView2Doc");
    EXPECT_EQ(dialogs->boxes[0].icon, platform::MessageIcon::Information);
    EXPECT_EQ(dialogs->opened, std::vector<QString>{path});
    const QByteArray bytes = readBytes(path);
    const RtfDocument doc = parseRtf(bytes);
    // One table row per list row plus the header: 100001.
    ASSERT_EQ(doc.rows.size(), static_cast<size_t>(kRows + 1));
    // The first, middle and last rows are sampled; table row r holds the number 13000000000 + r -
    // 1, e.g. row 50000 holds 13000049999.
    for (const size_t r : {size_t{1}, size_t{kRows / 2}, size_t{kRows}}) {
        SCOPED_TRACE(r);
        ASSERT_EQ(doc.rows[r].size(), 4u);
        EXPECT_EQ(doc.rows[r][0].text.toStdString(), std::to_string(13000000000LL + static_cast<long long>(r) - 1));
        EXPECT_EQ(doc.rows[r][3].text, QStringLiteral("中国移动"));
    }
    // The page is declared, and every row ends at its right margin.
    EXPECT_TRUE(bytes.contains("\\paperw11906\\paperh16838\\margl1800\\margr1800"));
    // The last cell of every row ends at 8306 twips, the page's width between its margins, once
    // per row including the header.
    EXPECT_EQ(bytes.count("\\cellx8306\n"), kRows + 1);
    // Four cells per row: 4 × 100001 = 400004 cell boundaries, with no other \cellx in the file.
    EXPECT_EQ(bytes.count("\\cellx"), 4 * (kRows + 1));
}
