// Docking in the designs' precedence, anchoring to all sides, and the titled panel's fold.
#include "platform/widgets/Anchors.h"
#include "platform/widgets/DockLayout.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QToolButton>

using namespace tarvel::platform;

// Top and Bottom span the full width first, then Left takes the height between them and Client the
// rest, whatever the order of adding: at 300x200, Left is 50 wide over rows 30 to 190.
TEST(DockLayout, TopAndBottomFirstThenLeftThenClient)
{
    QWidget host;
    auto* layout = new DockLayout(&host);
    auto* client = new QWidget;
    auto* left = new QWidget;
    auto* bottom = new QWidget;
    auto* top = new QWidget;
    // Added out of precedence order on purpose.
    layout->addWidget(client, Dock::Client);
    layout->addWidget(left, Dock::Left, 50);
    layout->addWidget(bottom, Dock::Bottom, 10);
    layout->addWidget(top, Dock::Top, 30);
    host.resize(300, 200);
    layout->setGeometry(host.rect());
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(bottom->geometry(), QRect(0, 190, 300, 10));
    EXPECT_EQ(left->geometry(), QRect(0, 30, 50, 160));
    EXPECT_EQ(client->geometry(), QRect(50, 30, 250, 160));
}

// The child keeps 7 to the right (864-488-369) and 4 below (97-24-69). At 1000x120 that gives
// width 1000-488-7=505 and height 120-24-4=92; at 400x20 both would go negative and clamp to 0.
TEST(AnchorAllSides, KeepsItsDistancesToEverySide)
{
    QWidget parent;
    parent.resize(864, 97);
    auto* child = new QWidget(&parent);
    child->setGeometry(488, 24, 369, 69);
    AnchorAllSides::apply(child);
    // Qt defers resize events for a hidden widget, so the parent is shown before it is resized.
    parent.show();
    parent.resize(1000, 120);
    EXPECT_EQ(child->geometry(), QRect(488, 24, 505, 92));
    parent.resize(400, 20);
    EXPECT_EQ(child->geometry(), QRect(488, 24, 0, 0));
}

TEST(TitledPanel, FoldsToItsTitleAndBack)
{
    TitledPanel panel;
    panel.setDesignHeight(97);
    panel.setCaption("\xB2\xD9\xD7\xF7");
    EXPECT_EQ(panel.caption(), "\xB2\xD9\xD7\xF7");
    EXPECT_EQ(panel.sizeHint().height(), 97);
    panel.foldButton()->click();
    EXPECT_TRUE(panel.folded());
    // Folded, the hint drops to the title's height; unfolding restores the design height.
    EXPECT_EQ(panel.sizeHint().height(), TitledPanel::kTitleHeight);
    panel.foldButton()->click();
    EXPECT_FALSE(panel.folded());
    EXPECT_EQ(panel.sizeHint().height(), 97);
}
