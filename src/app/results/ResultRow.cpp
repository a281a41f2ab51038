// Comparison, key and filter rules of a result row, on its GBK bytes without conversion.
#include "ResultRow.h"

#include "core/text/CompareText.h"

namespace tarvel::results {

// Reads the sub-item at index, or an empty view when index is negative or past the sub-items the
// row holds so far, so sorting, keys and filtering treat a missing text like an empty one.
std::string_view subText(const platform::ListItem& row, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= row.subItems.size()) {
        return {};
    }
    return row.subItems[static_cast<size_t>(index)];
}

int compareRows(const platform::ListItem& a, const platform::ListItem& b, int sortColumn)
{
    if (sortColumn == 0) {
        return core::compareText(a.caption, b.caption);
    }
    // Column 1 maps to sub-item 0, so a sort by column 2 compares sub-item 1 of each row.
    return core::compareText(subText(a, sortColumn - 1), subText(b, sortColumn - 1));
}

void duplicateKey(const platform::ListItem& row, std::string& key)
{
    key.assign(row.caption);
    key.append(subText(row, 0));
}

void rowText(const platform::ListItem& row, std::string& text)
{
    text.assign(row.caption);
    for (int i = 0; i < 3; ++i) {
        text.append(subText(row, i));
    }
}

bool filterDeletes(std::string_view text, const FilterTexts& filter)
{
    if (filter.first.empty()) {
        return false;
    }
    // contains is true when the first text occurs and the second is either empty or occurs too;
    // with removeMatches set those rows are deleted, and otherwise every row without them is.
    const bool contains = text.find(filter.first) != std::string_view::npos &&
                          (filter.second.empty() || text.find(filter.second) != std::string_view::npos);
    return contains == filter.removeMatches;
}

} // namespace tarvel::results
