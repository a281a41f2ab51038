// Rendering the table while messages are processed after every row: the list may grow or be
// cleared meanwhile, and the table follows what the list holds at each row.
#include "app/forum/HtmlTable.h"

#include "platform/widgets/ListModel.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

using namespace tarvel;

namespace {

void addRow(platform::ListModel& rows, const std::string& number)
{
    const int row = rows.setCaption(rows.add(), number);
    for (const char* text : {"p", "c", "t"}) {
        rows.addSubItem(row, text);
    }
}

std::string row(const std::string& number)
{
    return "<tr bgcolor='#ffffff'><td>" + number + "</td><td>p</td><td>c</td><td>t</td></tr>";
}

} // namespace

TEST(HtmlTable, FollowsTheListAsItChangesDuringRendering)
{
    struct Case {
        const char* name;
        std::function<void(platform::ListModel&)> duringFirstRow;
        std::string rows;
    };
    const Case cases[] = {
        {"unchanged", [](platform::ListModel&) {}, row("13900000001") + row("13900000002")},
        {"cleared", [](platform::ListModel& m) { m.clear(); }, row("13900000001")},
        {"grown", [](platform::ListModel& m) { addRow(m, "13900000003"); },
         row("13900000001") + row("13900000002") + row("13900000003")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ListModel rows;
        rows.setCompare(
            [](const platform::ListItem& a, const platform::ListItem& b) { return a.caption.compare(b.caption); });
        addRow(rows, "13900000001");
        addRow(rows, "13900000002");
        // Runs at the first pass of messages, right after the first row.
        QObject scope;
        QTimer::singleShot(0, &scope, [&] { c.duringFirstRow(rows); });
        std::string html = "stale";
        forum::renderPostHtml(rows, html);
        EXPECT_EQ(html, forum::tableHead() + c.rows + forum::tableTail());
    }
}

TEST(HtmlTable, ACellsTextIsWrittenAsTextWhateverItHolds)
{
    const struct {
        std::string text;
        std::string cell;
    } cases[] = {
        {"", ""},
        {"p", "p"},
        {"\xb1\xb1\xbe\xa9", "\xb1\xb1\xbe\xa9"}, // GBK bytes are never one of the five
        {"a&b", "a&amp;b"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"\"'", "&quot;&#39;"},
        {"&amp;", "&amp;amp;"},
        {"=1+2", "=1+2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::ListItem item{c.text, {c.text, c.text, c.text}};
        const std::string cell = "<td>" + c.cell + "</td>";
        EXPECT_EQ(forum::tableRow(item), "<tr bgcolor='#ffffff'>" + cell + cell + cell + cell + "</tr>");
    }
}
