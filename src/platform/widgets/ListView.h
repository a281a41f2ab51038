// The list view: a report view over a ListModel, with column-click and double-click events
// and a vertical scroll bar that the skin supplies.
#pragma once

#include <QTreeView>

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
    void selectRow(int row);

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
};

} // namespace tarvel::platform
