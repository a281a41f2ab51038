// A layout that docks widgets to the sides of the remaining area, as the system's designs
// do: top and bottom first, then left and right, and the client widget takes what is left.
#pragma once

#include <QLayout>

#include <vector>

namespace tarvel::platform {

enum class Dock { Top, Bottom, Left, Right, Client };

class DockLayout : public QLayout {
    Q_OBJECT
public:
    explicit DockLayout(QWidget* parent = nullptr);
    ~DockLayout() override;

    // extent: the docked height (top, bottom) or width (left, right); a negative extent
    // follows the widget's size hint, so a widget that folds gives its space away.
    void addWidget(QWidget* widget, Dock dock, int extent = -1);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Dock dock;
        int extent;
    };
    std::vector<Entry> m_entries;
};

} // namespace tarvel::platform
