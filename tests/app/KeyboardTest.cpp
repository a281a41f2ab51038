// The keyboard on the real main window: Tab leaves the input list, visits the panel's two rows,
// the radio pair as one stop and the two lists, and never the web panel or a title bar's button;
// Enter and Return press the focused button; Delete deletes the selected result row.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "platform/browser/Browser.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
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
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const QWidget* view = form->CppWebBrowser1->view();
                return view != nullptr && view->focusProxy() != nullptr;
            },
            30000));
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

TEST_F(Keyboard, EnterAndReturnPressTheFocusedButton)
{
    const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 9);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Only the key is under test here, not the commands behind the buttons.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        QSignalSpy clicked(button, &QPushButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicked.count(), 1);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicked.count(), 2);
        // A key held down presses once.
        QTest::keyEvent(QTest::KeyAction::Press, button, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(button, &repeat);
        QTest::keyEvent(QTest::KeyAction::Release, button, Qt::Key_Return, Qt::NoModifier);
        EXPECT_EQ(clicked.count(), 3);
        // With a modifier it is another key.
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicked.count(), 3);
    }
}

TEST_F(Keyboard, EnterRunsTheCommandOfTheFocusedButtonOnly)
{
    addRow("13800000001", {"p", "c", "t"});
    // In the input list Return is a new line, and no button is pressed.
    form->Memo1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, QStringLiteral("13900139000"));
    EXPECT_EQ(form->Memo1->lineCount(), 2);
    EXPECT_EQ(list().count(), 1);

    form->suiButton15->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->Memo1->lineCount(), 0);
}

TEST_F(Keyboard, DeleteDeletesTheSelectedRowAsADoubleClickDoes)
{
    addRow("13800000005", {"广东", "c", "t"});
    addRow("13800000007", {"上海", "c", "t"});
    addRow("13800000009", {"北京", "c", "t"});
    QTest::keyClick(form->LVUsers, Qt::Key_Delete); // nothing selected: nothing deleted
    EXPECT_EQ(list().count(), 3);

    form->LVUsers->setFocus(Qt::OtherFocusReason);
    form->LVUsers->selectRow(1);
    // Rows arrive under the province column and move to their places around the selection.
    form->LVUsersColumnClick(1);
    addRow("13800000001", {"安徽", "c", "t"});
    addRow("13800000002", {"浙江", "c", "t"});
    ASSERT_EQ(list().caption(form->LVUsers->selectedRow()), "13800000007");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    std::vector<std::string> left;
    for (int i = 0; i < list().count(); ++i) {
        left.push_back(list().caption(i));
    }
    EXPECT_EQ(left, (std::vector<std::string>{"13800000001", "13800000009", "13800000005", "13800000002"}));

    // Delete in a text field edits the text and leaves the list alone.
    form->suiEdit1->setText(QStringLiteral("abc"));
    form->suiEdit1->setFocus(Qt::OtherFocusReason);
    form->suiEdit1->setCursorPosition(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(form->suiEdit1->text(), QStringLiteral("bc"));
    EXPECT_EQ(list().count(), 4);
}
