// Row storage, ordering and the Qt model interface of the list view.
#include "ListModel.h"

#include "platform/text/Gbk.h"

#include <algorithm>
#include <numeric>

namespace tarvel::platform {
namespace {

// A stable merge sort of row positions that asks for the rows a few steps before the compare
// handler reads them. Rows lie scattered over the heap, so on a long list a plain sort spends
// most of its time waiting for memory rather than comparing. Ties keep their order: a row
// moves before an earlier one only when it compares strictly less.
template <typename Less, typename Address>
void stableSortPrefetching(std::vector<int>& order, Less less, Address address)
{
    constexpr size_t kRun = 8;   // runs sorted by insertion before merging
    constexpr size_t kAhead = 8; // rows requested ahead in each run being merged
    const size_t n = order.size();
    for (size_t start = 0; start < n; start += kRun) {
        const size_t end = std::min(n, start + kRun);
        for (size_t k = end; k < std::min(n, end + kRun); ++k) {
            __builtin_prefetch(address(order[k]));
        }
        for (size_t i = start + 1; i < end; ++i) {
            const int row = order[i];
            size_t j = i;
            for (; j > start && less(row, order[j - 1]); --j) {
                order[j] = order[j - 1];
            }
            order[j] = row;
        }
    }
    std::vector<int> buffer(n);
    int* from = order.data();
    int* to = buffer.data();
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t start = 0; start < n; start += 2 * width) {
            const size_t mid = std::min(n, start + width);
            const size_t end = std::min(n, start + 2 * width);
            size_t i = start;
            size_t j = mid;
            size_t k = start;
            while (i < mid && j < end) {
                if (i + kAhead < mid) {
                    __builtin_prefetch(address(from[i + kAhead]));
                }
                if (j + kAhead < end) {
                    __builtin_prefetch(address(from[j + kAhead]));
                }
                to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
            }
            std::copy(from + j, from + end, std::copy(from + i, from + mid, to + k));
        }
        std::swap(from, to);
    }
    if (from != order.data()) {
        std::copy(from, from + n, order.data());
    }
}

} // namespace

ListModel::ListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ListModel::setHeaders(std::vector<std::string> headers)
{
    beginResetModel();
    m_headers = std::move(headers);
    endResetModel();
}

void ListModel::setCompare(Compare compare)
{
    m_compare = std::move(compare);
    m_inOrder = false;
    m_unplaced = -1;
}

void ListModel::setTag(int tag)
{
    if (tag != m_tag) {
        m_tag = tag;
        m_inOrder = false;
        m_unplaced = -1;
    }
}

int ListModel::add()
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(std::make_unique<ListItem>());
    endInsertRows();
    ++m_changes;
    if (m_inOrder && m_unplaced < 0) {
        m_unplaced = row;
    } else {
        m_inOrder = false;
        m_unplaced = -1;
    }
    return row;
}

int ListModel::setCaption(int row, std::string text)
{
    ListItem& target = m_rows.at(static_cast<size_t>(row));
    if (target.caption == text) {
        return row;
    }
    target.caption = std::move(text);
    ++m_changes;
    Q_EMIT dataChanged(index(row, 0), index(row, 0));
    if (!m_compare) {
        m_inOrder = false;
        m_unplaced = -1;
        return row;
    }
    const int placed = m_inOrder && m_unplaced == row ? placeUnplacedRow(row) : sortRows()[static_cast<size_t>(row)];
    // Its sort text is still to come: the rest of the list is in order, so the row can be
    // placed again by itself once the text is there.
    if (!readyToPlace(placed)) {
        m_unplaced = placed;
    }
    return placed;
}

// Under the caption column the caption is all a row needs. Under a sub-text column a row is
// placed for good only once every sub-text has arrived: its place depends on one of them, and
// the caller goes on adding the others at the position it was given.
bool ListModel::readyToPlace(int row) const
{
    if (m_tag <= 0) {
        return true;
    }
    const auto needed = static_cast<size_t>(std::max(m_tag, columnCount() - 1));
    return item(row).subItems.size() >= needed;
}

// The rows other than this one are in order: a stable sort of the list with this row last
// would put it after every row that compares equal to it, which is what upperBound finds.
int ListModel::placeUnplacedRow(int row)
{
    const auto less = [this](const ListItem& a, const ListItem& b) { return m_compare(a, b) < 0; };
    const auto from = static_cast<size_t>(row);
    const int target = static_cast<int>(m_rows.upperBound(m_rows.size(), m_rows.at(from), less, from));
    m_unplaced = -1;
    if (target == row) {
        return row;
    }
    beginMoveRows(QModelIndex(), row, row, QModelIndex(), target > row ? target + 1 : target);
    m_rows.insert(static_cast<size_t>(target), m_rows.take(from));
    endMoveRows();
    return target;
}

int ListModel::addSubItem(int row, std::string text)
{
    ListItem& target = m_rows.at(static_cast<size_t>(row));
    target.subItems.push_back(std::move(text));
    ++m_changes;
    const int column = static_cast<int>(target.subItems.size());
    if (column < columnCount()) {
        Q_EMIT dataChanged(index(row, column), index(row, column));
    }
    if (row == m_unplaced) {
        // Under the caption column the row waits for its caption instead.
        return m_tag > 0 && m_compare && readyToPlace(row) ? placeUnplacedRow(row) : row;
    }
    if (column == m_tag) {
        m_inOrder = false;
        m_unplaced = -1;
    }
    return row;
}

void ListModel::remove(int row)
{
    if (row < 0 || row >= count()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.take(static_cast<size_t>(row));
    endRemoveRows();
    ++m_changes;
    if (row == m_unplaced) {
        m_unplaced = -1;
    } else if (row < m_unplaced) {
        --m_unplaced;
    }
}

void ListModel::removeRowsAt(std::vector<int> rows)
{
    takeRowsAt(std::move(rows));
}

std::vector<ListModel::TakenRow> ListModel::takeRowsAt(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }), rows.end());
    std::vector<TakenRow> taken(rows.size());
    // Bottom run first, so the positions of the runs above stay as they were.
    auto end = rows.end();
    while (end != rows.begin()) {
        auto first = end - 1;
        while (first != rows.begin() && *(first - 1) == *first - 1) {
            --first;
        }
        const int from = *first;
        const int to = *(end - 1);
        beginRemoveRows(QModelIndex(), from, to);
        std::vector<RowStore<ListItem>::Ptr> run =
            m_rows.take(static_cast<size_t>(from), static_cast<size_t>(to) - static_cast<size_t>(from) + 1);
        endRemoveRows();
        const auto at = static_cast<size_t>(first - rows.begin());
        for (size_t k = 0; k < run.size(); ++k) {
            taken[at + k] = TakenRow{from + static_cast<int>(k), std::move(run[k])};
        }
        if (m_unplaced >= from && m_unplaced <= to) {
            m_unplaced = -1;
        } else if (m_unplaced > to) {
            m_unplaced -= to - from + 1;
        }
        end = first;
    }
    if (!taken.empty()) {
        ++m_changes;
    }
    return taken;
}

void ListModel::clear()
{
    takeAll();
}

std::vector<ListModel::TakenRow> ListModel::takeAll()
{
    beginResetModel();
    std::vector<RowStore<ListItem>::Ptr> rows = m_rows.release();
    endResetModel();
    m_inOrder = true;
    m_unplaced = -1;
    std::vector<TakenRow> taken;
    taken.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        taken.push_back(TakenRow{static_cast<int>(i), std::move(rows[i])});
    }
    if (!taken.empty()) {
        ++m_changes;
    }
    return taken;
}

void ListModel::restoreRows(std::vector<TakenRow> rows)
{
    if (rows.empty()) {
        return;
    }
    std::vector<int> placed;
    placed.reserve(rows.size());
    // One insertion signal per run of adjacent positions.
    for (size_t first = 0; first < rows.size();) {
        const int from = std::min(rows[first].position, count());
        size_t end = first + 1;
        while (end < rows.size() && std::min(rows[end].position, count() + static_cast<int>(end - first)) ==
                                        from + static_cast<int>(end - first)) {
            ++end;
        }
        const int to = from + static_cast<int>(end - first) - 1;
        beginInsertRows(QModelIndex(), from, to);
        for (size_t k = first; k < end; ++k) {
            m_rows.insert(static_cast<size_t>(from) + (k - first), std::move(rows[k].row));
            placed.push_back(from + static_cast<int>(k - first));
        }
        endInsertRows();
        if (m_unplaced >= from) {
            m_unplaced += to - from + 1;
        }
        first = end;
    }
    ++m_changes;
    if (!m_compare || !m_inOrder) {
        return;
    }
    // The rest of the list is in order: it stays so when every row put back fits between
    // the rows now beside it.
    const auto fits = [this](int row) {
        const ListItem& it = item(row);
        return (row == 0 || m_compare(item(row - 1), it) <= 0) &&
               (row + 1 >= count() || m_compare(it, item(row + 1)) <= 0);
    };
    if (!std::all_of(placed.begin(), placed.end(), fits)) {
        sortRows();
    }
}

void ListModel::sort()
{
    sortRows();
}

std::vector<int> ListModel::sortRows()
{
    if (!m_compare) {
        std::vector<int> same(m_rows.size());
        std::iota(same.begin(), same.end(), 0);
        return same;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<RowStore<ListItem>::Ptr> rows = m_rows.release();
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    stableSortPrefetching(
        order,
        [&](int a, int b) { return m_compare(*rows[static_cast<size_t>(a)], *rows[static_cast<size_t>(b)]) < 0; },
        [&](int a) { return rows[static_cast<size_t>(a)].get(); });
    std::vector<RowStore<ListItem>::Ptr> sorted;
    sorted.reserve(rows.size());
    std::vector<int> newPosition(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(rows[static_cast<size_t>(order[i])]));
        newPosition[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    m_rows.assign(std::move(sorted));
    // Keep the selection (and every other persistent index) on the same row.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from) {
        to.append(index(newPosition[static_cast<size_t>(idx.row())], idx.column()));
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_inOrder = true;
    m_unplaced = -1;
    return newPosition;
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

const std::string* ListModel::textAt(int row, int column) const
{
    const ListItem& it = item(row);
    if (column == 0) {
        return &it.caption;
    }
    if (column - 1 < static_cast<int>(it.subItems.size())) {
        return &it.subItems[static_cast<size_t>(column - 1)];
    }
    return nullptr;
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= count()) {
        return {};
    }
    const std::string* text = textAt(index.row(), index.column());
    return text != nullptr ? QVariant(gbk::toUnicode(*text)) : QVariant();
}

std::string ListModel::header(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_headers.size())) {
        return {};
    }
    return m_headers[static_cast<size_t>(column)];
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(m_headers.size())) {
        return {};
    }
    return gbk::toUnicode(m_headers[static_cast<size_t>(section)]);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

} // namespace tarvel::platform
