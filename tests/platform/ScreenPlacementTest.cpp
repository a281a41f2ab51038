// The rule that moves a window inside its screen's available area, case by case.
#include "platform/widgets/ScreenPlacement.h"

#include <gtest/gtest.h>

using tarvel::platform::placeInside;

// Each case gives a window, an available area and the top-left corner the window should end at.
// The corner moves only as far as the area requires, and the window's left or top edge is kept
// inside when it cannot fit.
TEST(ScreenPlacement, AWindowMovesOnlyAsFarAsItsAreaNeeds)
{
    const QRect desktop(0, 0, 1920, 1080);
    const QRect xga(0, 0, 1024, 768);
    // A screen right of and below another, less a panel of 30 pixels along its top.
    const QRect offset(1024, 30, 800, 570);
    // Worked cases: crossing the right edge of xga gives x = 1024 - 864 = 160; crossing both gives
    // (1024 - 200, 768 - 100) = (824, 668); past the offset area gives 1824 - 481 = 1343 and 600 -
    // 476 = 124; a window wider than its area is placed at the area's left edge.
    const struct {
        const char* what;
        QRect window;
        QRect area;
        QPoint expected;
    } cases[] = {
        {"fits where it is", {205, 115, 864, 496}, desktop, {205, 115}},
        {"fits exactly", {0, 0, 1024, 768}, xga, {0, 0}},
        {"touches the right and bottom edges", {160, 272, 864, 496}, xga, {160, 272}},
        {"crosses the right edge", {205, 115, 864, 496}, xga, {160, 115}},
        {"crosses the bottom edge", {320, 400, 481, 476}, xga, {320, 292}},
        {"crosses both", {900, 700, 200, 100}, xga, {824, 668}},
        {"left of the area", {-50, 20, 200, 100}, xga, {0, 20}},
        {"above the area", {20, -5, 200, 100}, xga, {20, 0}},
        {"wider than the area", {205, 115, 1100, 496}, xga, {0, 115}},
        {"taller than the area", {205, 115, 864, 800}, xga, {160, 0}},
        {"larger both ways", {205, 115, 864, 496}, {0, 0, 512, 384}, {0, 0}},
        {"in an area away from the origin, left of it", {205, 115, 481, 476}, offset, {1024, 115}},
        {"in an area away from the origin, past it", {1500, 300, 481, 476}, offset, {1343, 124}},
        {"in an area away from the origin, larger", {1500, 300, 864, 600}, offset, {1024, 30}},
        {"in an area away from the origin, above it", {1100, 0, 481, 476}, offset, {1100, 30}},
        {"in an area away from the origin, inside", {1100, 40, 481, 476}, offset, {1100, 40}},
        {"with no area at all", {205, 115, 864, 496}, {}, {205, 115}},
    };
    // placeInside gives only the new top-left corner, and the streamed text names any case that
    // fails.
    for (const auto& c : cases) {
        EXPECT_EQ(placeInside(c.window, c.area), c.expected) << c.what;
    }
}
