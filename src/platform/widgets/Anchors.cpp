// Anchored placement that follows the parent's resizes.
#include "Anchors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tarvel::platform {

void AnchorAllSides::apply(QWidget* child)
{
    QWidget* parent = child->parentWidget();
    const QRect g = child->geometry();
    // QRect::right() is left + width - 1, hence the extra 1: a 100-wide child at x 10 in a
    // 400-wide parent has right() 109 and a right distance of 400 - 109 - 1 = 290.
    const QMargins distances(g.left(), g.top(), parent->width() - g.right() - 1, parent->height() - g.bottom() - 1);
    // The anchor is a QObject child of the widget, so it lives and dies with it; nothing else
    // holds it.
    new AnchorAllSides(child, distances);
}

AnchorAllSides::AnchorAllSides(QWidget* child, const QMargins& distances)
    : QObject(child)
    , m_child(child)
    , m_distances(distances)
{
    child->parentWidget()->installEventFilter(this);
}

bool AnchorAllSides::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child->parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Never consumes the event: the parent still handles its own resize.
    return false;
}

void AnchorAllSides::place()
{
    const QWidget* parent = m_child->parentWidget();
    const int w = std::max(0, parent->width() - m_distances.left() - m_distances.right());
    const int h = std::max(0, parent->height() - m_distances.top() - m_distances.bottom());
    m_child->setGeometry(m_distances.left(), m_distances.top(), w, h);
}

} // namespace tarvel::platform
