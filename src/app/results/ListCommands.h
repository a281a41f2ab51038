// The result list's commands: sort by a column, delete the selected row, clear, remove
// duplicates and filter. The main window's handlers call these.
#pragma once

#include "ResultRow.h"

#include <functional>
#include <string>
#include <vector>

class QAction;
class QString;
class QWidget;

namespace tarvel::platform {
class LineMemo;
class ListModel;
class ListView;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::results {

// Makes column the sort column (the list's Tag) and sorts the whole list by it.
void sortByColumn(platform::ListModel& list, int column);

// The commands that delete rows (the selected row, clear, remove duplicates, filter) hand what
// they took to the list's undo history when it keeps one (installUndo).

// Deletes the selected row; without a selection, nothing.
void deleteSelectedRow(platform::ListView& view);

// Empties the result list and the input list; nothing else changes. Undo puts back the rows
// of the result list alone.
void clearLists(platform::ListModel& list, platform::LineMemo& input);

// Keeps the topmost row of every set of rows with equal keys, in their order. Lets messages
// through as it goes; when the list changes meanwhile it starts again from the top.
void removeDuplicates(platform::ListModel& list);

// 重新查询 and 重新查询空白行 are not kept for undo: the numbers they move are in the input
// list by then, and 重新查询 has forgotten what the table had learned of them.

// The positions of the rows whose province and type are both empty (or blanks alone), top to
// bottom: the lookups that found no answer.
std::vector<int> blankRows(const platform::ListModel& list);
// The prefixes of the numbers of the rows at these positions, each once, in the rows' order;
// a number without a prefix of seven digits gives none.
std::vector<std::string> rowPrefixes(const platform::ListModel& list, const std::vector<int>& rows);
// Takes the rows at these positions off the list and puts their numbers at the top of the
// input list, in the list's order, each number once, so that the next 开始 asks them again.
void returnRowsToInput(platform::ListModel& list, std::vector<int> rows, platform::LineMemo& input);

// The selected row as tab-separated text on the clipboard; without a selection, nothing.
void copySelectedRow(platform::ListView& view);
// The header and every row as tab-separated text on the clipboard, ready for a spreadsheet.
void copyAllRows(platform::ListView& view);
// Ctrl+C on the list copies the selected row; its context menu offers 复制 (the row under the
// pointer, which it selects) and 复制全部, then the commands added with addListCommand.
void installCopyCommands(platform::ListView& view);
// Appends a command to the list's context menu; the caller connects what it does.
QAction* addListCommand(platform::ListView& view, const QString& text);

// Deletes the rows that the filter texts select, top to bottom, letting messages through as
// it goes; readFilter is asked again after every pass of messages.
void filterRows(platform::ListModel& list, const std::function<FilterTexts()>& readFilter);

// Keeps an undo history with the list: 撤销 at the end of its context menu and Ctrl+Z in
// its window put back what the last of the deleting commands took; status reports them.
void installUndo(platform::ListView& view, platform::StatusPanels& status);

// Whether a window holding the list may close: asked (是 / 否, 否 the default) while the
// list holds rows that no export has written since they changed.
bool mayCloseWithRows(const platform::ListModel& list, QWidget* owner);

} // namespace tarvel::results
