// Where the two windows open on small screens, at scale 1 and 2: run once per set of screens,
// named by TARVEL_SCREEN_SCENARIO, because the platform reads its screens and scale only once.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "app/forum/TFBBS.h"
#include "app/stats/TFStats.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SkinForm.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tarvel;

namespace {

struct Scenario {
    const char* name;
    QRect main;  // designed at 205, 115, 864 by 496
    QRect forum; // designed at 320, 98, 481 by 476
    QRect stats; // 640 by 440, to the right of the main window where the screen has room
};

// Screens in logical pixels, the scale divided out.
const Scenario kScenarios[] = {
    // 1920 by 1080: both where they are designed.
    {"desktop", {205, 115, 864, 496}, {320, 98, 481, 476}, {1069, 115, 640, 440}},
    // 1024 by 768: the main window would cross the right edge by 45 pixels.
    // No room to the right of the main window: the statistics are moved back inside.
    {"xga", {160, 115, 864, 496}, {320, 98, 481, 476}, {384, 115, 640, 440}},
    // 1600 by 1000 at scale 2, 800 by 500: the main window is wider than the screen and is cut
    // to its width; the forum window fits, one pixel too far right and 74 too low at its place.
    {"laptop-scale-2", {0, 4, 800, 496}, {319, 24, 481, 476}, {160, 4, 640, 440}},
    // 1024 by 768 at scale 2, 512 by 384: the main window is larger than the screen both ways,
    // the forum window taller.
    {"xga-scale-2", {0, 0, 512, 384}, {31, 0, 481, 384}, {0, 0, 512, 384}},
    // 1024 by 768 at 0, 0 beside the primary screen, 1920 by 1080 at 1024, 0: the windows stay
    // on the screen their designed place is on; the statistics open on the other screen, to the
    // right of the main window.
    {"side-by-side", {160, 115, 864, 496}, {320, 98, 481, 476}, {1024, 115, 640, 440}},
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
    // Shown where expected, all of it on its screen, the title bar's buttons too.
    static void expectPlaced(QWidget& window, const platform::SkinForm& frame, const QRect& expected)
    {
        EXPECT_EQ(window.geometry(), expected);
        EXPECT_EQ(window.frameGeometry(), window.geometry());
        const QRect area = window.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window.frameGeometry())) << "screen " << area.width() << "x" << area.height();
        for (const QWidget* button :
             {frame.controlBoxButton(), frame.minimizeButton(), frame.maximizeButton(), frame.closeButton()}) {
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->objectName().toStdString();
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

    expectPlaced(*form, *form->suiForm1, expected->main);

    TFBBS forum;
    forum.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&forum));
    expectPlaced(forum, *forum.suiForm1, expected->forum);
    forum.close();

    form->showStatistics();
    ASSERT_NE(FStats, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FStats));
    const auto* statsFrame = FStats->findChild<platform::SkinForm*>(QStringLiteral("suiForm1"));
    ASSERT_NE(statsFrame, nullptr);
    expectPlaced(*FStats, *statsFrame, expected->stats);
    // Where the screen has room, nothing of the result list lies under it.
    const QRect results(form->LVUsers->mapToGlobal(QPoint(0, 0)), form->LVUsers->size());
    if (expected->stats.left() > expected->main.right()) {
        EXPECT_FALSE(FStats->frameGeometry().intersects(results));
    }
    FStats->close();
}
