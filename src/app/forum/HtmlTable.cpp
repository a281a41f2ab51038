// The HTML table format and its rendering from the result list.
#include "HtmlTable.h"

#include "HtmlEscape.h"
#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"

namespace tarvel::forum {

namespace {

const std::string kRowStart = "<tr bgcolor='#ffffff'>";

// A cell's text is data, never markup: a web answer holding "<script>" must reach the forum
// as those characters.
void appendCell(std::string& out, const std::string& text)
{
    out += "<td>";
    out += escapeHtml(text, HtmlQuotes::Escape);
    out += "</td>";
}

} // namespace

std::string tableHead()
{
    return "<table width=100% cellspacing=1 cellpadding=3 bgcolor=#E1E9FF>" + kRowStart +
           platform::gbk::fromUtf8("<td>手机</td><td>省</td><td>市</td><td>类型</td></tr>");
}

std::string tableRow(const platform::ListItem& item)
{
    std::string out = kRowStart;
    appendCell(out, item.caption);
    // A row always carries its three sub-texts once added; one caught between its moves
    // shows the missing ones as empty cells.
    for (size_t i = 0; i < 3; ++i) {
        appendCell(out, i < item.subItems.size() ? item.subItems[i] : std::string());
    }
    out += "</tr>";
    return out;
}

std::string tableTail()
{
    return "</table>";
}

void renderPostHtml(const platform::ListModel& rows, std::string& postHtml)
{
    postHtml = tableHead();
    for (int row = 0; row < rows.count(); ++row) {
        postHtml += tableRow(rows.item(row));
        platform::processMessages();
    }
    postHtml += tableTail();
}

} // namespace tarvel::forum
