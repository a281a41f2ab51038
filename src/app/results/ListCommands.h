// The result list's commands: sort by a column, delete the selected row, clear, remove
// duplicates and filter. The main window's handlers call these.
#pragma once

#include "ResultRow.h"

#include <functional>

namespace tarvel::platform {
class LineMemo;
class ListModel;
class ListView;
} // namespace tarvel::platform

namespace tarvel::results {

// Makes column the sort column (the list's Tag) and sorts the whole list by it.
void sortByColumn(platform::ListModel& list, int column);

// Deletes the selected row; without a selection, nothing.
void deleteSelectedRow(platform::ListView& view);

// Empties the result list and the input list; nothing else changes.
void clearLists(platform::ListModel& list, platform::LineMemo& input);

// Keeps the topmost row of every set of rows with equal keys, in their order. Lets messages
// through as it goes; when the list changes meanwhile it starts again from the top.
void removeDuplicates(platform::ListModel& list);

// The selected row as tab-separated text on the clipboard; without a selection, nothing.
void copySelectedRow(platform::ListView& view);
// The header and every row as tab-separated text on the clipboard, ready for a spreadsheet.
void copyAllRows(platform::ListView& view);
// Ctrl+C on the list copies the selected row; its context menu offers 复制 (the row under the
// pointer, which it selects), 复制全部 and 统计, which runs statistics.
void installCopyCommands(platform::ListView& view, const std::function<void()>& statistics);

// Deletes the rows that the filter texts select, top to bottom, letting messages through as
// it goes; readFilter is asked again after every pass of messages.
void filterRows(platform::ListModel& list, const std::function<FilterTexts()>& readFilter);

} // namespace tarvel::results
