// The list view: a report view over a ListModel, with column-click and double-click events
// and a vertical scroll bar that the skin supplies.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <vector>

namespace tarvel::platform {

class ListModel;

class ListView : public QTreeView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    ListModel* items() const { return m_model; }
    void setColumnWidths(int width);
    // The skinned scroll bar replaces the view's own; it is shown and enabled only while the
    // rows do not fit.
    void setSkinScrollBar(QScrollBar* bar);
    // Position of the selected row, or -1.
    int selectedRow() const;
    // Positions of the selected rows, top to bottom.
    std::vector<int> selectedRows() const;
    void selectRow(int row);

    // Lays the rows out, or, while rows are only being added or moved and the last layout was
    // long, waits until the time since it is at least 40 ms and four times its length.
    void doItemsLayout() override;

Q_SIGNALS:
    void columnClick(int column);
    void dblClick();
    // The Delete key, pressed while the list has the focus.
    void deleteKey();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ListModel* m_model;
    // Qt's tree view lays every row out again whenever the row count changes: on a list that
    // grows a row at a time, that is the whole list at each pass of the event loop. Rows added
    // or moved at the top level leave each laid-out position showing the row now there (an
    // item of a flat list is its position), so only the count and the scroll range fall
    // behind: the view catches up when the wait is over. Anything else lays out at once.
    QElapsedTimer m_sinceLayout;
    qint64 m_layoutNs = 0;    // the last layout's length
    bool m_mustLayout = true; // rows removed, reset, sorted or columns changed since the last layout
    QTimer m_catchUp;
};

} // namespace tarvel::platform
