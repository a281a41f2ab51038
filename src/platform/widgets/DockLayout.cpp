// Docking in the precedence order of the system's window designs.
#include "DockLayout.h"

#include <QWidget>

#include <algorithm>

namespace tarvel::platform {

DockLayout::DockLayout(QWidget* parent)
    : QLayout(parent)
{
    // No margins or spacing: docked widgets touch each other and the parent's edges.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

DockLayout::~DockLayout()
{
    // takeAt(0) hands out entries until none is left; deleting a QWidgetItem leaves its widget
    // alone.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void DockLayout::addWidget(QWidget* widget, Dock dock, int extent)
{
    // Makes the widget a child of the layout's parent widget.
    addChildWidget(widget);
    m_entries.push_back({new QWidgetItem(widget), dock, extent});
    invalidate();
}

void DockLayout::addItem(QLayoutItem* item)
{
    // Items arriving through QLayout's generic path fill the client area.
    m_entries.push_back({item, Dock::Client, -1});
}

QLayoutItem* DockLayout::itemAt(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return m_entries[static_cast<size_t>(index)].item;
}

QLayoutItem* DockLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_entries[static_cast<size_t>(index)].item;
    m_entries.erase(m_entries.begin() + index);
    return item;
}

int DockLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QSize DockLayout::sizeHint() const
{
    // Zero hints: the layout asks its parent for no space and only divides what it is given.
    return minimumSize();
}

QSize DockLayout::minimumSize() const
{
    return QSize(0, 0);
}

void DockLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRect area = contentsRect();
    auto extentOf = [](const Entry& e, bool vertical) {
        if (e.extent >= 0) {
            return e.extent;
        }
        const QSize hint = e.item->sizeHint();
        return vertical ? hint.height() : hint.width();
    };
    // One pass per dock in this order; within a pass entries go in insertion order, so a second
    // top widget sits below the first.
    for (const Dock pass : {Dock::Top, Dock::Bottom, Dock::Left, Dock::Right, Dock::Client}) {
        for (const Entry& e : m_entries) {
            // Empty items, such as hidden widgets, take no space.
            if (e.dock != pass || e.item->isEmpty()) {
                continue;
            }
            switch (pass) {
            case Dock::Top: {
                // Clamped to what is left: two tops of 60 in a 100-high area get 60 and 40,
                // leaving a height of 0.
                const int h = std::min(extentOf(e, true), std::max(area.height(), 0));
                e.item->setGeometry(QRect(area.left(), area.top(), area.width(), h));
                area.setTop(area.top() + h);
                break;
            }
            case Dock::Bottom: {
                const int h = std::min(extentOf(e, true), std::max(area.height(), 0));
                // bottom() is inclusive: in an area from y 0 to 99, a height of 20 starts at y 80
                // and the area then ends at 79.
                e.item->setGeometry(QRect(area.left(), area.bottom() + 1 - h, area.width(), h));
                area.setBottom(area.bottom() - h);
                break;
            }
            case Dock::Left: {
                const int w = std::min(extentOf(e, false), std::max(area.width(), 0));
                e.item->setGeometry(QRect(area.left(), area.top(), w, area.height()));
                area.setLeft(area.left() + w);
                break;
            }
            case Dock::Right: {
                const int w = std::min(extentOf(e, false), std::max(area.width(), 0));
                e.item->setGeometry(QRect(area.right() + 1 - w, area.top(), w, area.height()));
                area.setRight(area.right() - w);
                break;
            }
            case Dock::Client:
                // Every client entry gets the same remaining area.
                e.item->setGeometry(area);
                break;
            }
        }
    }
}

} // namespace tarvel::platform
