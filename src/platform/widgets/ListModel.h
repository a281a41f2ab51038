// The rows of a list view: a caption and sub-texts per row, all GBK bytes, a general-purpose
// Tag, and a compare handler by which the whole list sorts itself.
#pragma once

#include "platform/rows/ListItem.h"
#include "platform/rows/RowStore.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::platform {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Negative when a goes before b, zero when equal, positive when a goes after b.
    using Compare = std::function<int(const ListItem& a, const ListItem& b)>;

    explicit ListModel(QObject* parent = nullptr);

    void setHeaders(std::vector<std::string> headers);
    // A column's caption (GBK) as it was set; empty for a column without one.
    std::string header(int column) const;
    void setCompare(Compare compare);

    // The general-purpose value of the list. The list orders itself by column Tag: the
    // caption for 0, sub-text Tag - 1 otherwise; a change to that text may break the order.
    int tag() const { return m_tag; }
    void setTag(int tag);

    int count() const { return static_cast<int>(m_rows.size()); }
    const ListItem& item(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    const std::string& caption(int row) const { return item(row).caption; }

    // Appends an empty row and returns its position.
    int add();
    // Sets a row's caption. A caption that changes makes the list sort itself. Returns the
    // row's position after that sort, where its sub-texts are then added.
    int setCaption(int row, std::string text);
    // Appends a sub-text to a row and returns the row's position afterwards. Only the row
    // added last moves: while the list is ordered by a sub-text, that row, placed when its
    // caption was set, goes to its place once it holds a text for every column.
    int addSubItem(int row, std::string text);
    void remove(int row);
    // Removes the rows at these positions (positions before any of them goes; order, repeats
    // and positions out of range do not matter), one removal signal per run of adjacent rows.
    void removeRowsAt(std::vector<int> rows);
    void clear();

    // A row taken out of the list with the position it had.
    struct TakenRow {
        int position;
        std::unique_ptr<ListItem> row;
    };
    // removeRowsAt, handing the rows back top to bottom.
    std::vector<TakenRow> takeRowsAt(std::vector<int> rows);
    // clear, handing the rows back top to bottom.
    std::vector<TakenRow> takeAll();
    // Puts taken rows back at their positions, top to bottom as they were taken; a position
    // past the end is the end. A list in order stays in order: when a row put back does not
    // fit between its neighbours the whole list is sorted again.
    void restoreRows(std::vector<TakenRow> rows);

    // Every change to the rows (added, a text set, removed, put back) counts; a reorder does
    // not. The list is modified while it has changed since the count given to markSaved.
    std::uint64_t changes() const { return m_changes; }
    bool modified() const { return m_changes != m_saved; }
    void markSaved(std::uint64_t changes) { m_saved = changes; }
    // Sorts the whole list with the compare handler (stable).
    void sort();
    // The view's sort by column stays Qt's (it does nothing; the list sorts by its handler).
    using QAbstractTableModel::sort;

    // True while every row is known to be in its place: after a full sort, and after each row
    // added in the three moves as long as nothing else has broken the order.
    bool inOrder() const { return m_inOrder && m_unplaced < 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::string* textAt(int row, int column) const;
    // Whether the unplaced row holds every text that the sort column can read.
    bool readyToPlace(int row) const;
    int placeUnplacedRow(int row);
    // Sorts and returns the new position of every old position.
    std::vector<int> sortRows();

    RowStore<ListItem> m_rows;
    std::vector<std::string> m_headers;
    Compare m_compare;
    int m_tag = 0;
    bool m_inOrder = true;
    // A row not yet in its place for good while the rest of the list is in order: appended
    // before its caption was set, or, while the list is ordered by a sub-text, still waiting
    // for its sub-texts. Once its texts are there it is placed by binary search.
    int m_unplaced = -1;
    std::uint64_t m_changes = 0;
    std::uint64_t m_saved = 0;
};

} // namespace tarvel::platform
