// The result list as text a spreadsheet takes from the clipboard: columns separated by tabs,
// rows by line ends. Texts are GBK bytes, as the list holds them.
#pragma once

#include "platform/rows/ListItem.h"

#include <string>
#include <vector>

namespace tarvel::results {

// The row's number and its sub-texts, one cell per column (columns: how many the list shows;
// a sub-text not yet arrived is an empty cell), tab-separated, with a line end.
std::string rowAsTabText(const platform::ListItem& row, int columns);

// The header line and then every row, as rowAsTabText gives them.
std::string rowsAsTabText(const std::vector<std::string>& headers, const std::vector<platform::ListItem>& rows);

} // namespace tarvel::results
