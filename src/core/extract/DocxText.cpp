// word/document.xml read without namespace processing, its elements told by their local names.
// A text box is written twice, as a drawing and, inside mc:Fallback, as the older VML shape: the
// second copy is skipped, or its numbers would come twice.
#include "DocxText.h"

#include "XmlPart.h"
#include "ZipArchive.h"

#include <QXmlStreamReader>

namespace tarvel::core {
namespace {

enum class Tag { Paragraph, Run, Text, Tab, Break, Hyphen, Fallback, Other };

Tag tagOf(const QXmlStreamReader& xml)
{
    const QStringView name = XmlPart::localName(xml);
    switch (name.size()) {
    case 1:
        return name[0] == u'p' ? Tag::Paragraph : name[0] == u'r' ? Tag::Run : name[0] == u't' ? Tag::Text : Tag::Other;
    case 2:
        return name == u"br" || name == u"cr" ? Tag::Break : Tag::Other;
    case 3:
        return name == u"tab" ? Tag::Tab : Tag::Other;
    case 8:
        return name == u"Fallback" ? Tag::Fallback : Tag::Other;
    case 13:
        return name == u"noBreakHyphen" ? Tag::Hyphen : Tag::Other;
    default:
        return Tag::Other;
    }
}

} // namespace

std::unique_ptr<DocxText> DocxText::open(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits,
                                         const std::function<void()>& pace)
{
    return std::unique_ptr<DocxText>(new DocxText(std::move(archive), limits, pace));
}

DocxText::DocxText(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits, const std::function<void()>& pace)
    : PartText(std::move(archive), "word/document.xml", limits.contentBytes, limits, pace)
{
}

bool DocxText::more()
{
    while (out().empty()) {
        switch (part().next()) {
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
            if (m_skip == 0 && m_text > 0) {
                appendText(part().xml().text());
            }
            break;
        default:
            break;
        }
    }
    return true;
}

void DocxText::started()
{
    const Tag tag = tagOf(part().xml());
    if (m_skip > 0 || tag == Tag::Fallback) {
        m_skip += tag == Tag::Fallback ? 1 : 0;
        return;
    }
    switch (tag) {
    case Tag::Paragraph:
        // A paragraph inside another (in a text box) ends the text before it.
        endLine();
        break;
    case Tag::Run:
        ++m_run;
        break;
    case Tag::Text:
        ++m_text;
        break;
    // Tabs, breaks and hyphens count in a run only: a paragraph's tab stops are tabs too.
    case Tag::Tab:
        if (m_run > 0) {
            appendText(u"\t");
        }
        break;
    case Tag::Break:
        if (m_run > 0) {
            endLine();
        }
        break;
    case Tag::Hyphen:
        if (m_run > 0) {
            appendText(u"-");
        }
        break;
    default:
        break;
    }
}

void DocxText::ended()
{
    const Tag tag = tagOf(part().xml());
    if (m_skip > 0) {
        m_skip -= tag == Tag::Fallback ? 1 : 0;
        return;
    }
    switch (tag) {
    case Tag::Paragraph:
        endLine();
        break;
    case Tag::Run:
        --m_run;
        break;
    case Tag::Text:
        --m_text;
        break;
    default:
        break;
    }
}

} // namespace tarvel::core
