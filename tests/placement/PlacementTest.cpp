// Where the two windows open on small screens, at scale 1 and 2: run once per set of screens,
// named by TARVEL_SCREEN_SCENARIO, because the platform reads its screens and scale only once.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "platform/widgets/SkinForm.h"
#include "web/TFBBS.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tarvel;

namespace {

struct Scenario {
    const char* name;
    QPoint main;  // designed at 205, 115, 864 by 496
    QPoint forum; // designed at 320, 98, 481 by 476
};

// Screens in logical pixels, the scale divided out.
const Scenario kScenarios[] = {
    // 1920 by 1080: both where they are designed.
    {"desktop", {205, 115}, {320, 98}},
    // 1024 by 768: the main window would cross the right edge by 45 pixels.
    {"xga", {160, 115}, {320, 98}},
    // 1600 by 1000 at scale 2, 800 by 500: the main window is wider than the screen; the
    // forum window fits, one pixel too far right and 74 too low at its place.
    {"laptop-scale-2", {0, 4}, {319, 24}},
    // 1024 by 768 at scale 2, 512 by 384: the main window is larger than the screen both ways,
    // the forum window taller.
    {"xga-scale-2", {0, 0}, {31, 0}},
    // 1024 by 768 at 0, 0 beside the primary screen, 1920 by 1080 at 1024, 0: the windows stay
    // on the screen their designed place is on.
    {"side-by-side", {160, 115}, {320, 98}},
};

const Scenario* scenario()
{
    const QByteArray name = qgetenv("TARVEL_SCREEN_SCENARIO");
    for (const Scenario& s : kScenarios) {
        if (name == s.name) {
            return &s;
        }
    }
    return nullptr;
}

class Placement : public testsupport::MainWindowFixture {
protected:
    // Shown at the expected place with its designed size; its control box, which also closes
    // it, is on its screen; and all of it, its close button too, where the screen holds it.
    static void expectPlaced(QWidget& window, const platform::SkinForm& frame, QPoint expected, QSize designed)
    {
        EXPECT_EQ(window.geometry(), QRect(expected, designed));
        EXPECT_EQ(window.frameGeometry(), window.geometry());
        const QRect area = window.screen()->availableGeometry();
        const auto onScreen = [&](const QWidget* w) {
            return area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        };
        EXPECT_TRUE(onScreen(frame.controlBoxButton())) << "screen " << area.width() << "x" << area.height();
        if (designed.width() <= area.width() && designed.height() <= area.height()) {
            EXPECT_TRUE(area.contains(window.frameGeometry()));
            EXPECT_TRUE(onScreen(frame.closeButton()));
        }
    }
};

} // namespace

TEST_F(Placement, WindowsOpenInsideTheirScreen)
{
    const Scenario* expected = scenario();
    ASSERT_NE(expected, nullptr) << "TARVEL_SCREEN_SCENARIO names none of the scenarios";
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    SCOPED_TRACE(std::string(expected->name) + " at scale " + (scale.isEmpty() ? "1" : scale.constData()));

    expectPlaced(*form, *form->suiForm1, expected->main, QSize(864, 496));

    TFBBS forum;
    forum.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&forum));
    expectPlaced(forum, *forum.suiForm1, expected->forum, QSize(481, 476));
    forum.close();
}
