// Where a window opens: at its designed place when that lies inside the screen's available
// area, otherwise moved just far enough inside it that its title bar can be reached.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace tarvel::platform {

// The position for a window of this geometry inside area: its own where it fits; otherwise,
// axis by axis, the nearest one that keeps it inside, or the area's left or top edge where the
// window is wider or taller than the area. An empty area (no screen known) moves nothing.
QPoint placeInside(const QRect& window, const QRect& area);

// Gives a top-level window its designed geometry, moved by placeInside into the available area
// of the screen that the design puts it on (the one holding its centre, else its top-left
// corner, else the primary screen), and cut to that area where it is larger, though not below
// the window's minimum size. Where the platform places windows itself, it may still put the
// window elsewhere.
void placeOnScreen(QWidget& window, const QRect& design);

} // namespace tarvel::platform
