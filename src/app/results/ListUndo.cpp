// The undo history. The rows taken out are the list's own, moved and not copied, so a
// command that empties a long list keeps what it held and no more.
#include "ListUndo.h"

#include "platform/text/Gbk.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"

#include <QAction>
#include <QKeySequence>

#include <string>

namespace tarvel::results {
namespace {

// The panel that reports what happened to a list's content (panel 0 is the pump's).
constexpr int kStatusPanel = 1;

} // namespace

void RemovedRows::add(std::vector<platform::ListModel::TakenRow> rows)
{
    if (!rows.empty()) {
        count += rows.size();
        passes.push_back(std::move(rows));
    }
}

ListUndo::ListUndo(platform::ListView& view, platform::StatusPanels& status)
    : QObject(view.items())
    , m_list(*view.items())
    , m_status(status)
    , m_action(new QAction(QString::fromUtf8("撤销"), &view))
{
    setObjectName(QStringLiteral("listUndo"));
    m_action->setObjectName(QStringLiteral("undoAction"));
    m_action->setShortcut(QKeySequence::Undo);
    // A text field with the focus keeps Ctrl+Z for its own text.
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setEnabled(false);
    view.addAction(m_action);
    connect(m_action, &QAction::triggered, this, &ListUndo::undo);
}

ListUndo* ListUndo::of(const platform::ListModel& list)
{
    return list.findChild<ListUndo*>(QString(), Qt::FindDirectChildrenOnly);
}

void ListUndo::push(RemovedRows removed)
{
    const std::size_t count = removed.count;
    if (count == 0) {
        report(platform::gbk::fromUtf8("已删除 0 行"));
        return;
    }
    m_steps.push_back(std::move(removed));
    if (m_steps.size() > kSteps) {
        m_steps.pop_front();
    }
    m_action->setEnabled(true);
    report(platform::gbk::fromUtf8("已删除 ") + std::to_string(count) + platform::gbk::fromUtf8(" 行 (Ctrl+Z 撤销)"));
}

void ListUndo::undo()
{
    if (m_steps.empty()) {
        report(platform::gbk::fromUtf8("没有可撤销的删除"));
        return;
    }
    RemovedRows last = std::move(m_steps.back());
    m_steps.pop_back();
    m_action->setEnabled(!m_steps.empty());
    // The last pass first: each pass's positions are those of the list it left behind.
    for (auto pass = last.passes.rbegin(); pass != last.passes.rend(); ++pass) {
        m_list.restoreRows(std::move(*pass));
    }
    report(platform::gbk::fromUtf8("已恢复 ") + std::to_string(last.count) + platform::gbk::fromUtf8(" 行"));
}

void ListUndo::report(const std::string& text)
{
    m_status.setPanelText(kStatusPanel, text);
}

} // namespace tarvel::results
