// The keyboard on the real main window: Tab leaves the input list, visits the panel's two rows,
// the radio pair as one stop and the two lists, and never the web panel or a title bar's button.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "platform/browser/Browser.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tarvel;

namespace {

class Keyboard : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The web panel's page is up: its engine has made the surface that takes the keyboard.
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->CppWebBrowser1->focusProxy() != nullptr; }, 30000));
    }

    // The focus after each of count presses of key, starting from start.
    static QStringList walk(QWidget* start, Qt::Key key, int count)
    {
        start->setFocus(Qt::OtherFocusReason);
        QStringList visited;
        for (int i = 0; i < count; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr) {
                visited << QStringLiteral("<none>");
                break;
            }
            QTest::keyClick(focus, key);
            visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QStringLiteral("<none>"));
        }
        return visited;
    }
};

const QStringList kTabStops = {
    QStringLiteral("suiButton2"), QStringLiteral("suiButton15"), QStringLiteral("suiButton14"),
    QStringLiteral("suiButton8"), QStringLiteral("suiButton9"),  QStringLiteral("suiButton10"),
    QStringLiteral("suiButton3"), QStringLiteral("suiButton1"),  QStringLiteral("suiButton11"),
    QStringLiteral("suiEdit1"),   QStringLiteral("suiEdit2"),    QStringLiteral("suiRadioButton1"),
    QStringLiteral("Memo1"),      QStringLiteral("LVUsers"),
};

} // namespace

TEST_F(Keyboard, TabVisitsThePanelRowByRowThenTheListsAndComesRound)
{
    const int stops = static_cast<int>(kTabStops.size());
    QStringList forward = kTabStops.mid(1);
    forward << kTabStops.first();
    EXPECT_EQ(walk(form->suiButton2, Qt::Key_Tab, stops), forward);

    QStringList backward;
    for (int i = stops - 2; i >= 0; --i) {
        backward << kTabStops[i];
    }
    backward << kTabStops.last();
    EXPECT_EQ(walk(form->LVUsers, Qt::Key_Backtab, stops), backward);
}

TEST_F(Keyboard, TabLeavesTheInputListWithoutTypingIntoIt)
{
    form->Memo1->setLines("13800138000\n13900139000");
    const QString before = form->Memo1->toPlainText();
    EXPECT_EQ(walk(form->Memo1, Qt::Key_Tab, 1), QStringList{QStringLiteral("LVUsers")});
    EXPECT_EQ(form->Memo1->toPlainText(), before);
    EXPECT_EQ(walk(form->Memo1, Qt::Key_Backtab, 1), QStringList{QStringLiteral("suiRadioButton1")});
    EXPECT_EQ(form->Memo1->toPlainText(), before);
}

TEST_F(Keyboard, TheRadioPairIsOneStopAndTheArrowsMoveBetweenItsButtons)
{
    // Tab reaches the checked button; the arrows move to the other and check it.
    EXPECT_EQ(walk(form->suiEdit2, Qt::Key_Tab, 1), QStringList{QStringLiteral("suiRadioButton1")});
    QTest::keyClick(form->suiRadioButton1, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), form->suiRadioButton2);
    EXPECT_TRUE(form->suiRadioButton2->isChecked());
    EXPECT_FALSE(form->suiRadioButton1->isChecked());

    // Now the stop is the button checked: Tab and Shift+Tab pass the pair in one step.
    EXPECT_EQ(walk(form->suiRadioButton2, Qt::Key_Tab, 1), QStringList{QStringLiteral("Memo1")});
    EXPECT_EQ(walk(form->suiEdit2, Qt::Key_Tab, 1), QStringList{QStringLiteral("suiRadioButton2")});
    EXPECT_EQ(walk(form->Memo1, Qt::Key_Backtab, 1), QStringList{QStringLiteral("suiRadioButton2")});

    QTest::keyClick(form->suiRadioButton2, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), form->suiRadioButton1);
    EXPECT_TRUE(form->suiRadioButton1->isChecked());
    EXPECT_EQ(walk(form->Memo1, Qt::Key_Backtab, 1), QStringList{QStringLiteral("suiRadioButton1")});
}
