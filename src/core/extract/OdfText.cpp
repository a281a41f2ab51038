// content.xml read without namespace processing, its elements told by their local names as
// the workbook's are. A repeated row or cell is held as its text, once, and handed out as often
// as it repeats, a block at a time; an empty one is never expanded.
#include "OdfText.h"

#include "WorkbookText.h"
#include "XmlPart.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::WorkbookText)
};

// How much repeated text is handed out at a time.
constexpr std::size_t kOutBlock = std::size_t{64} * 1024;
// A repetition count past this is taken as this: far more cells than any bound lets through.
constexpr std::uint64_t kMostTimes = std::uint64_t{1} << 40;

// The elements that shape the texts.
enum class Tag { Row, Cell, Paragraph, Space, Tab, LineBreak, Skipped, Other };

// Skipped: a comment, the record of changes (deleted text among them) and the mark of a note,
// which would run into the number it stands beside.
Tag tagOf(const QXmlStreamReader& xml)
{
    const QStringView name = XmlPart::localName(xml);
    switch (name.size()) {
    case 1:
        return name[0] == u'p' || name[0] == u'h' ? Tag::Paragraph : name[0] == u's' ? Tag::Space : Tag::Other;
    case 3:
        return name == u"tab" ? Tag::Tab : Tag::Other;
    case 9:
        return name == u"table-row" ? Tag::Row : Tag::Other;
    case 10:
        return name == u"table-cell"   ? Tag::Cell
               : name == u"line-break" ? Tag::LineBreak
               : name == u"annotation" ? Tag::Skipped
                                       : Tag::Other;
    case 13:
        return name == u"note-citation" ? Tag::Skipped : Tag::Other;
    case 15:
        return name == u"tracked-changes" ? Tag::Skipped : Tag::Other;
    case 18:
        return name == u"covered-table-cell" ? Tag::Cell : Tag::Other;
    default:
        return Tag::Other;
    }
}

// A count the file states (repetitions, spaces): its digits, 1 when it has none.
std::uint64_t countOf(QStringView value)
{
    std::uint64_t n = 0;
    for (const QChar c : value) {
        if (c < u'0' || c > u'9') {
            return 1;
        }
        n = std::min(n * 10 + (c.unicode() - u'0'), kMostTimes);
    }
    return n == 0 ? 1 : n;
}

} // namespace

std::unique_ptr<OdfText> OdfText::open(std::unique_ptr<ZipArchive> archive, Kind kind, const WorkbookLimits& limits,
                                       const std::function<void()>& pace)
{
    return std::unique_ptr<OdfText>(new OdfText(std::move(archive), kind, limits, pace));
}

OdfText::OdfText(std::unique_ptr<ZipArchive> archive, Kind kind, const WorkbookLimits& limits,
                 const std::function<void()>& pace)
    : PartText(std::move(archive), "content.xml", limits.contentBytes, limits, pace)
    , m_kind(kind)
{
}

bool OdfText::more()
{
    for (;;) {
        if (m_rowsLeft > 0) {
            handOutRepeated();
            return true;
        }
        // The texts go out a block at a time, not a cell at a time; a held cell's text stays
        // until the cell has ended.
        if (out().size() >= kOutBlock && !(m_held && m_cellDepth > 0)) {
            return true;
        }
        const QXmlStreamReader::TokenType token = part().next();
        switch (token) {
        case QXmlStreamReader::EndDocument:
            endLine();
            return false;
        case QXmlStreamReader::StartElement:
            started();
            break;
        case QXmlStreamReader::EndElement:
            ended();
            break;
        case QXmlStreamReader::Characters:
            if (m_skip == 0 && m_paragraph > 0 && (m_kind == Kind::Text || (m_cellDepth > 0 && !m_valueCell))) {
                appendText(part().xml().text());
                m_cellHasText = m_cellHasText || !part().xml().text().isEmpty();
                checkHeld();
            }
            break;
        default:
            break;
        }
    }
}

void OdfText::started()
{
    const Tag tag = tagOf(part().xml());
    if (m_skip > 0 || tag == Tag::Skipped) {
        m_skip += tag == Tag::Skipped ? 1 : 0;
        return;
    }
    const bool inText = m_paragraph > 0 && (m_kind == Kind::Text || (m_cellDepth > 0 && !m_valueCell));
    switch (tag) {
    case Tag::Row:
        if (m_kind == Kind::Spreadsheet && m_cellDepth == 0) {
            m_rowTimes = countOf(XmlPart::attribute(part().xml(), QLatin1String("number-rows-repeated")));
        }
        break;
    case Tag::Cell:
        if (m_kind == Kind::Spreadsheet && m_cellDepth++ == 0) {
            cellStarted();
        }
        break;
    case Tag::Paragraph:
        endLine();
        ++m_paragraph;
        break;
    case Tag::Space:
        if (inText) {
            appendBlanks(countOf(XmlPart::attribute(part().xml(), QLatin1String("c"))));
            m_cellHasText = true;
        }
        break;
    case Tag::Tab:
        if (inText) {
            appendText(u"\t");
            m_cellHasText = true;
        }
        break;
    case Tag::LineBreak:
        if (inText) {
            endLine();
        }
        break;
    default:
        break;
    }
}

void OdfText::ended()
{
    const Tag tag = tagOf(part().xml());
    if (m_skip > 0) {
        m_skip -= tag == Tag::Skipped ? 1 : 0;
        return;
    }
    switch (tag) {
    case Tag::Paragraph:
        endLine();
        --m_paragraph;
        break;
    case Tag::Cell:
        if (m_kind == Kind::Spreadsheet && --m_cellDepth == 0) {
            cellEnded();
        }
        break;
    case Tag::Row:
        if (m_kind == Kind::Spreadsheet && m_cellDepth == 0) {
            rowEnded();
        }
        break;
    default:
        break;
    }
}

void OdfText::cellStarted()
{
    m_cellTimes = 1;
    bool number = false;
    bool valued = false;
    QStringView value;
    for (const QXmlStreamAttribute& attribute : part().xml().attributes()) {
        const QStringView name = XmlPart::localName(attribute.qualifiedName());
        if (name == u"number-columns-repeated") {
            m_cellTimes = countOf(attribute.value());
        } else if (name == u"value-type") {
            number =
                attribute.value() == u"float" || attribute.value() == u"currency" || attribute.value() == u"percentage";
            // A date, a time, a truth value or a number gives its value, never the text shown
            // for it: a fraction or a date written out holds digits that are no number.
            valued = attribute.value() != u"string";
        } else if (name == u"value") {
            value = attribute.value();
        }
    }
    m_digits.clear();
    m_whole = number && appendWholeNumber(value.toUtf8().toStdString(), m_digits);
    m_valueCell = valued;
    m_held = m_rowTimes > 1 || m_cellTimes > 1;
    m_cellHasText = false;
    m_cellStart = out().size();
}

void OdfText::cellEnded()
{
    if (m_whole) {
        out() += m_digits;
        out() += '\n';
    } else {
        endLine();
    }
    const bool any = m_whole || m_cellHasText;
    m_whole = false;
    m_valueCell = false;
    const bool held = m_held;
    m_held = false;
    if (!any) {
        return; // empty: never repeated, never counted
    }
    if (!held) {
        count(1, 1);
        return;
    }
    std::string text = out().substr(m_cellStart);
    out().resize(m_cellStart);
    if (m_rowTimes > 1) {
        m_rowBytes += text.size();
        m_row.emplace_back(std::move(text), m_cellTimes);
        checkHeld();
    } else {
        count(m_cellTimes, 1);
        m_repeated.clear();
        m_repeated.emplace_back(std::move(text), m_cellTimes);
        m_rowsLeft = 1;
    }
}

void OdfText::rowEnded()
{
    if (!m_row.empty()) {
        std::uint64_t cells = 0;
        for (const auto& [text, times] : m_row) {
            cells = std::min(cells + times, kMostTimes);
        }
        count(cells, m_rowTimes);
        m_repeated = std::move(m_row);
        m_rowsLeft = m_rowTimes;
    }
    m_row.clear();
    m_rowBytes = 0;
    m_rowTimes = 1;
}

// Adds cells cells, times over, to the cells read; refuses the sheet past the bound.
void OdfText::count(std::uint64_t cells, std::uint64_t times)
{
    const std::uint64_t left = limits().cells - m_cells;
    if (cells > left || (cells > 0 && times > left / cells)) {
        throw WorkbookError(Texts::tr("the workbook holds more than %L1 cells").arg(limits().cells).toStdString());
    }
    m_cells += cells * times;
}

void OdfText::handOutRepeated()
{
    while (out().size() < kOutBlock && m_rowsLeft > 0) {
        const auto& [text, times] = m_repeated[m_repeatedCell];
        out() += text;
        if (++m_repeatedTimes == times) {
            m_repeatedTimes = 0;
            if (++m_repeatedCell == m_repeated.size()) {
                m_repeatedCell = 0;
                --m_rowsLeft;
            }
        }
    }
    if (m_rowsLeft == 0) {
        m_repeated.clear();
    }
}

// A repeated row's or cell's text is held: at most limits.heldBytes of it.
void OdfText::checkHeld()
{
    const std::size_t cell = m_held && m_cellDepth > 0 ? out().size() - m_cellStart : 0;
    if (m_rowBytes + cell > limits().heldBytes) {
        throw WorkbookError(Texts::tr("a repeated row or cell holds more than %1 MiB of text")
                                .arg(limits().heldBytes / (std::size_t{1024} * 1024))
                                .toStdString());
    }
}

} // namespace tarvel::core
