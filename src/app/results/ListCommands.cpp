// The list commands. The long ones defer their deletions to one batch per pass of messages:
// deleting row by row costs the view a relayout each time the current row goes.
#include "ListCommands.h"

#include "CopyRows.h"
#include "ListUndo.h"

#include "core/key/NormalizeNumber.h"
#include "core/table/LearnedRecords.h"
#include "core/table/PrefixStatements.h"
#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvel::results {
namespace {

// Decides when a loop lets messages through: after every unit while the message throttle is
// off (tests see every pass), otherwise once a slice as long as the throttle's has passed.
class Slice {
public:
    Slice() { m_clock.start(); }
    bool over() const { return !platform::messageThrottle() || m_clock.nsecsElapsed() >= kSliceNs; }
    void restart() { m_clock.start(); }
    void yield()
    {
        platform::processMessages();
        m_clock.start();
    }

private:
    static constexpr qint64 kSliceNs = 8'000'000;
    QElapsedTimer m_clock;
};

// Notices any change to the list's rows signalled after reset().
class ChangeWatch {
public:
    explicit ChangeWatch(platform::ListModel& list)
    {
        const auto changed = [this] { m_changed = true; };
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &m_context, changed);
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &m_context, changed);
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, &m_context, changed);
        QObject::connect(&list, &QAbstractItemModel::dataChanged, &m_context, changed);
        QObject::connect(&list, &QAbstractItemModel::layoutChanged, &m_context, changed);
        QObject::connect(&list, &QAbstractItemModel::modelReset, &m_context, changed);
    }
    void reset() { m_changed = false; }
    bool changed() const { return m_changed; }

private:
    QObject m_context; // the connections end with it
    bool m_changed = false;
};

// Deletes the rows marked so far into removed; returns how many rows above the loop's
// position went.
int removeMarked(platform::ListModel& list, std::vector<int>& marked, RemovedRows& removed)
{
    const int count = static_cast<int>(marked.size());
    if (count > 0) {
        removed.add(list.takeRowsAt(std::move(marked)));
    }
    marked.clear();
    return count;
}

// A command's removals go to the list's undo history, if it keeps one.
void keepForUndo(const platform::ListModel& list, RemovedRows removed)
{
    if (ListUndo* undo = ListUndo::of(list)) {
        undo->push(std::move(removed));
    }
}

} // namespace

void sortByColumn(platform::ListModel& list, int column)
{
    list.setTag(column);
    list.sort();
}

void deleteSelectedRow(platform::ListView& view)
{
    const int row = view.selectedRow();
    if (row >= 0) {
        RemovedRows removed;
        removed.add(view.items()->takeRowsAt({row}));
        keepForUndo(*view.items(), std::move(removed));
    }
}

void clearLists(platform::ListModel& list, platform::LineMemo& input)
{
    RemovedRows removed;
    removed.add(list.takeAll());
    input.clearLines();
    keepForUndo(list, std::move(removed));
}

// One pass with the keys seen so far gives the survivors that comparing every pair gives,
// without the square of the row count. Positions are the list's current ones, so a change
// during a pass of messages (rows arriving, moving or going) makes the keys seen unreliable:
// the pass starts again from the top, looking again at the rows it had passed without
// yielding, so that it still makes progress while rows keep arriving.
void removeDuplicates(platform::ListModel& list)
{
    ChangeWatch watch(list);
    Slice slice;
    RemovedRows removed;
    std::unordered_set<std::string> seen;
    std::vector<int> marked;
    std::string key;
    int i = 0;
    int lookedAt = 0; // rows before this position were looked at before a restart
    while (i < list.count()) {
        duplicateKey(list.item(i), key);
        if (!seen.insert(key).second) {
            marked.push_back(i);
        }
        ++i;
        if (i <= lookedAt) {
            if (i == lookedAt) {
                slice.restart();
            }
            continue;
        }
        if (slice.over()) {
            i -= removeMarked(list, marked, removed);
            watch.reset();
            slice.yield();
            if (watch.changed()) {
                seen.clear();
                lookedAt = i;
                i = 0;
            }
        }
    }
    removeMarked(list, marked, removed);
    keepForUndo(list, std::move(removed));
}

void filterRows(platform::ListModel& list, const std::function<FilterTexts()>& readFilter)
{
    Slice slice;
    RemovedRows removed;
    FilterTexts filter = readFilter();
    std::vector<int> marked;
    std::string text;
    int i = 0;
    while (i < list.count()) {
        rowText(list.item(i), text);
        if (filterDeletes(text, filter)) {
            marked.push_back(i);
        }
        ++i;
        if (slice.over()) {
            i -= removeMarked(list, marked, removed);
            slice.yield();
            filter = readFilter();
        }
    }
    removeMarked(list, marked, removed);
    keepForUndo(list, std::move(removed));
}

std::vector<int> blankRows(const platform::ListModel& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        const platform::ListItem& item = list.item(row);
        if (core::saysNothing(subText(item, 0), subText(item, 2))) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<std::string> rowPrefixes(const platform::ListModel& list, const std::vector<int>& rows)
{
    std::vector<std::string> prefixes;
    for (const int row : rows) {
        std::string prefix = core::prefixOf(list.caption(row));
        if (core::prefixNumber(prefix) >= 0 && std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
            prefixes.push_back(std::move(prefix));
        }
    }
    return prefixes;
}

void returnRowsToInput(platform::ListModel& list, std::vector<int> rows, platform::LineMemo& input)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> numbers;
    std::unordered_set<std::string> seen;
    for (const int row : rows) {
        const std::string& number = list.caption(row);
        if (seen.insert(number).second) {
            numbers.push_back(number);
        }
    }
    list.takeRowsAt(std::move(rows));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        input.insertLine(static_cast<int>(i), numbers[i]);
    }
}

void copySelectedRow(platform::ListView& view)
{
    const int row = view.selectedRow();
    if (row < 0) {
        return;
    }
    const platform::ListModel& list = *view.items();
    QGuiApplication::clipboard()->setText(platform::gbk::toUnicode(rowAsTabText(list.item(row), list.columnCount())));
}

void copyAllRows(platform::ListView& view)
{
    const platform::ListModel& list = *view.items();
    std::vector<std::string> headers;
    for (int column = 0; column < list.columnCount(); ++column) {
        headers.push_back(list.header(column));
    }
    std::vector<platform::ListItem> rows;
    rows.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row) {
        rows.push_back(list.item(row));
    }
    QGuiApplication::clipboard()->setText(platform::gbk::toUnicode(rowsAsTabText(headers, rows)));
}

void installCopyCommands(platform::ListView& view)
{
    auto* copy = new QAction(QString::fromUtf8("复制"), &view);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, &view, [&view] { copySelectedRow(view); });
    view.addAction(copy);
    auto* copyAll = new QAction(QString::fromUtf8("复制全部"), &view);
    QObject::connect(copyAll, &QAction::triggered, &view, [&view] { copyAllRows(view); });
    view.addAction(copyAll);

    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view, &QWidget::customContextMenuRequested, &view, [&view, copy](const QPoint& at) {
        const QModelIndex under = view.indexAt(at);
        if (under.isValid()) {
            view.selectRow(under.row());
        }
        copy->setEnabled(view.selectedRow() >= 0);
        QMenu menu(&view);
        menu.addActions(view.actions());
        menu.exec(view.viewport()->mapToGlobal(at));
    });
}

QAction* addListCommand(platform::ListView& view, const QString& text)
{
    auto* command = new QAction(text, &view);
    view.addAction(command);
    return command;
}

void installUndo(platform::ListView& view, platform::StatusPanels& status)
{
    new ListUndo(view, status);
}

bool mayCloseWithRows(const platform::ListModel& list, QWidget* owner)
{
    if (list.count() == 0 || !list.modified()) {
        return true;
    }
    return platform::dialogs().askYesNo(owner, platform::gbk::fromUtf8("结果尚未导出,确定退出?"));
}

} // namespace tarvel::results
