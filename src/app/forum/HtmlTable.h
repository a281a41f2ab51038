// The result list as one line of HTML table (PostHtml): the pieces of the format, and the
// rendering that reads the list row by row while the window stays responsive.
#pragma once

#include <string>

namespace tarvel::platform {
struct ListItem;
class ListModel;
} // namespace tarvel::platform

namespace tarvel::forum {

// The table's opening tag followed by the header row.
std::string tableHead();
// One row of the list: its number, province, city and type, each in a cell, with & < > " '
// written as character references.
std::string tableRow(const platform::ListItem& item);
// The table's closing tag.
std::string tableTail();

// Replaces postHtml with the table of rows. Pending messages are processed after each row,
// so the list may change meanwhile: the count is read again before every row.
void renderPostHtml(const platform::ListModel& rows, std::string& postHtml);

} // namespace tarvel::forum
