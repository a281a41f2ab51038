// Report-style view settings and the events the system handles.
#include "ListView.h"

#include "ListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace tarvel::platform {
namespace {

// A layout shorter than this runs whenever Qt asks for one: a list of a thousand rows or so.
constexpr qint64 kDeferFromNs = 100'000;
// Otherwise the time between two layouts is at least this many times the last one's length,
// so laying out takes at most a fifth of the window's thread while rows pour in, and at least
// the minimum gap: each layout also redraws the rows, which costs more than the layout
// itself on a list of a few thousand.
constexpr qint64 kSpacing = 4;
constexpr qint64 kMinGapNs = 40'000'000;

} // namespace

ListView::ListView(QWidget* parent)
    : QTreeView(parent)
    , m_model(new ListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAcceptDrops(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &ListView::columnClick);

    const auto mustLayout = [this] { m_mustLayout = true; };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, mustLayout);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, mustLayout);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, mustLayout);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted, this, mustLayout);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeRemoved, this, mustLayout);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeMoved, this, mustLayout);
    m_catchUp.setSingleShot(true);
    connect(&m_catchUp, &QTimer::timeout, this, &ListView::doItemsLayout);

    // The selection stays visible when the list loses focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void ListView::setColumnWidths(int width)
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        header()->resizeSection(c, width);
    }
}

void ListView::setSkinScrollBar(QScrollBar* bar)
{
    bar->setEnabled(false);
    bar->hide();
    setVerticalScrollBar(bar);
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setEnabled(max > min); });
}

int ListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

std::vector<int> ListView::selectedRows() const
{
    std::vector<int> positions;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        positions.push_back(index.row());
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

void ListView::selectRow(int row)
{
    if (row < 0 || row >= m_model->count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex idx = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::doItemsLayout()
{
    if (!m_mustLayout && m_layoutNs >= kDeferFromNs && m_sinceLayout.isValid()) {
        const qint64 waitNs = std::max(kSpacing * m_layoutNs, kMinGapNs) - m_sinceLayout.nsecsElapsed();
        if (waitNs > 0) {
            if (!m_catchUp.isActive()) {
                m_catchUp.start(static_cast<int>(waitNs / 1'000'000 + 1));
            }
            return;
        }
    }
    m_catchUp.stop();
    QElapsedTimer clock;
    clock.start();
    QTreeView::doItemsLayout();
    m_layoutNs = clock.nsecsElapsed();
    m_mustLayout = false;
    m_sinceLayout.start();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        Q_EMIT dblClick();
    }
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        Q_EMIT deleteKey();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace tarvel::platform
