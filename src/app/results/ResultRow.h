// The rules over one row of the result list: its order by a column, its de-duplication key
// and the text the filter searches. All texts are GBK bytes, compared as bytes.
#pragma once

#include "platform/rows/ListItem.h"

#include <string>
#include <string_view>

namespace tarvel::results {

// The row's sub-text at index (0 province, 1 city, 2 type), or empty while it has not arrived.
std::string_view subText(const platform::ListItem& row, int index);

// Orders two rows by the sort column: 0 the number, 1 to 3 the sub-text before it.
int compareRows(const platform::ListItem& a, const platform::ListItem& b, int sortColumn);

// The number immediately followed by the province: rows with equal keys are duplicates.
void duplicateKey(const platform::ListItem& row, std::string& key);

// Number, province, city and type with nothing between them.
void rowText(const platform::ListItem& row, std::string& text);

// What the filter command reads from the window.
struct FilterTexts {
    std::string first;
    std::string second;
    bool removeMatches = true; // "去除" checked; otherwise "保留"
};

// Whether the filter deletes a row with this text. An empty first text filters nothing.
bool filterDeletes(std::string_view text, const FilterTexts& filter);

} // namespace tarvel::results
