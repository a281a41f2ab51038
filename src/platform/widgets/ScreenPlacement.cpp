// The placement rule over rectangles, and its use on a window's screen.
#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarvel::platform {
namespace {

// One axis: start and length of the window, start and length of the area.
int placeOnAxis(int start, int length, int areaStart, int areaLength)
{
    if (length > areaLength) {
        return areaStart;
    }
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QPoint placeInside(const QRect& window, const QRect& area)
{
    if (area.isEmpty()) {
        return window.topLeft();
    }
    return {placeOnAxis(window.x(), window.width(), area.x(), area.width()),
            placeOnAxis(window.y(), window.height(), area.y(), area.height())};
}

void placeOnScreen(QWidget& window, const QRect& design)
{
    QScreen* screen = QGuiApplication::screenAt(design.center());
    if (screen == nullptr) {
        screen = QGuiApplication::screenAt(design.topLeft());
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    // A window larger than the area would have its close and maximise buttons, at the right end
    // of its title bar, beyond the screen's edge: it is cut to the area, down to its minimum size.
    QSize size = design.size();
    if (!area.isEmpty()) {
        size = size.boundedTo(area.size()).expandedTo(window.minimumSize());
    }
    window.setGeometry(QRect(placeInside(QRect(design.topLeft(), size), area), size));
}

} // namespace tarvel::platform
