// The undo history of the result list: the rows that each command took out of it (delete,
// clear, remove duplicates, filter), the last ten commands kept, and the command that puts
// the last of them back. The status bar's panel 1 says how many rows each command removed and
// how many an undo put back; panel 0 stays the batch pump's.
#pragma once

#include "platform/widgets/ListModel.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <vector>

class QAction;

namespace tarvel::platform {
class ListView;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::results {

// What one command took out of the list, pass by pass: each pass's positions are the list's
// as that pass found it.
struct RemovedRows {
    std::vector<std::vector<platform::ListModel::TakenRow>> passes;
    std::size_t count = 0;

    void add(std::vector<platform::ListModel::TakenRow> rows);
};

class ListUndo : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kSteps = 10;

    // Kept with the view's list, which it reads and changes; reports to status.
    ListUndo(platform::ListView& view, platform::StatusPanels& status);

    // The history kept with this list, if there is one.
    static ListUndo* of(const platform::ListModel& list);

    // A command ended having removed these rows: reported, and kept when there are any (the
    // oldest command goes beyond kSteps).
    void push(RemovedRows removed);
    // Puts back the rows of the last command kept, where they were; says so.
    void undo();
    std::size_t steps() const { return m_steps.size(); }
    // 撤销, in the list's context menu; Ctrl+Z anywhere in the window but a text field.
    QAction* action() const { return m_action; }

private:
    void report(const std::string& text);

    platform::ListModel& m_list;
    platform::StatusPanels& m_status;
    QAction* m_action;
    std::deque<RemovedRows> m_steps;
};

} // namespace tarvel::results
