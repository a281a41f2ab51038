// The main window as a user meets it: its controls and their places, the initial state,
// resizing, folding the operations panel, the skinned frame, and an exception thrown by a
// click handler.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "platform/browser/Browser.h"
#include "platform/events/Timer.h"
#include "platform/sqlite/Connection.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SaveDialog.h"
#include "platform/widgets/SkinForm.h"
#include "platform/widgets/StatusPanels.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// Adds child(), a lookup of a form widget by object name; findChild gives nullptr when nothing has
// that name, which the tests assert against before use.
class MainWindow : public testsupport::MainWindowFixture {
protected:
    QWidget* child(const char* name) const { return form->findChild<QWidget*>(QString::fromLatin1(name)); }
};

// Text shown by a button, or typed in a line edit; every other widget gives an empty string.
QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    return {};
}

} // namespace

// The window is frameless, and its skinned frame suiForm1 covers the whole 864x496 client area
// from the origin, drawing the caption in bold Tahoma.
TEST_F(MainWindow, WindowSettings)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tarvel"));
    EXPECT_EQ(form->suiForm1->caption(), "Tarvel");
    EXPECT_EQ(form->pos(), QPoint(205, 115));
    EXPECT_EQ(form->size(), QSize(864, 496));
    EXPECT_EQ(form->minimumSize(), QSize(130, 50));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->suiForm1->geometry(), QRect(0, 0, 864, 496));
    const QFont title = form->suiForm1->captionLabel()->font();
    EXPECT_EQ(title.family(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pointSize(), 8);
}

TEST_F(MainWindow, ControlsSitWhereTheDesignPutsThem)
{
    // One row per control: its parent's object name, its design geometry and its caption, where
    // nullptr skips the caption check and "" requires an empty text.
    const struct {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* caption;
    } controls[] = {
        {"Memo1", "suiForm1", QRect(0, 117, 185, 360), nullptr},
        {"LVUsers", "suiForm1", QRect(185, 117, 679, 360), nullptr},
        {"suiPanel3", "suiForm1", QRect(0, 20, 864, 97), nullptr},
        {"suiButton14", "suiPanel3", QRect(138, 29, 59, 25), "csv"},
        {"suiButton15", "suiPanel3", QRect(69, 29, 59, 25), "清空"},
        {"suiButton8", "suiPanel3", QRect(207, 29, 59, 25), "excel"},
        {"suiButton9", "suiPanel3", QRect(276, 29, 59, 25), "Word"},
        {"suiButton10", "suiPanel3", QRect(343, 29, 59, 25), "去重复"},
        {"suiEdit1", "suiPanel3", QRect(123, 64, 121, 21), ""},
        {"suiEdit2", "suiPanel3", QRect(248, 64, 121, 21), ""},
        {"suiRadioButton1", "suiPanel3", QRect(376, 64, 52, 21), "去除"},
        {"suiRadioButton2", "suiPanel3", QRect(432, 64, 52, 21), "保留"},
        {"suiButton11", "suiPanel3", QRect(73, 64, 41, 20), "过滤"},
        {"suiButton1", "suiPanel3", QRect(5, 61, 59, 25), "开始"},
        {"Panel1", "suiPanel3", QRect(488, 24, 369, 69), nullptr},
        {"CppWebBrowser1", "Panel1", QRect(0, 0, 369, 69), nullptr},
        {"suiButton2", "suiPanel3", QRect(5, 29, 59, 25), "剪贴板"},
        {"StatusBar1", "suiForm1", QRect(0, 477, 864, 19), nullptr},
        {"suiButton3", "suiPanel3", QRect(407, 29, 79, 25), "发布到论坛"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* w = child(c.name);
        ASSERT_NE(w, nullptr);
        // Comparing the parent's object name checks the nesting, e.g. CppWebBrowser1 sits inside
        // Panel1, which sits inside suiPanel3.
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(w->geometry(), c.geometry);
        EXPECT_TRUE(w->isVisible());
        if (c.caption != nullptr) {
            EXPECT_EQ(textOf(w), QString::fromUtf8(c.caption));
        }
    }
    // Components with no geometry of their own are checked only by their object names.
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("操作"));
    EXPECT_EQ(form->suiScrollBar1->objectName(), QStringLiteral("suiScrollBar1"));
    EXPECT_EQ(form->SaveDialog1->objectName(), QStringLiteral("SaveDialog1"));
    EXPECT_EQ(form->Timer1->objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(form->Timer2->objectName(), QStringLiteral("Timer2"));
}

TEST_F(MainWindow, InitialState)
{
    EXPECT_FALSE(form->Timer1->enabled());
    EXPECT_EQ(form->Timer1->interval(), 30000);
    EXPECT_FALSE(form->Timer2->enabled());
    EXPECT_EQ(form->Timer2->interval(), 1000);
    EXPECT_FALSE(form->ADOConnection1->connected());
    EXPECT_EQ(form->ADOConnection1->connectionString(), "");
    EXPECT_FALSE(form->ADOConnection1->loginPrompt());
    EXPECT_EQ(form->PendingCount, 0);
    EXPECT_EQ(form->ProcessedCount, 0);
    EXPECT_EQ(form->PostHtml, "");
    EXPECT_EQ(form->LastPostedHtml, "");

    // The input list holds one example mobile number.
    ASSERT_EQ(form->Memo1->lineCount(), 1);
    // The example number isn't fixed here, only its shape: eleven characters, a leading '1' and
    // digits only.
    const std::string example = form->Memo1->line(0);
    EXPECT_EQ(example.size(), 11u);
    EXPECT_EQ(example[0], '1');
    EXPECT_EQ(example.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // The result list: empty, four columns of 120 pixels, whole-row single selection, read-only.
    platform::ListView* list = form->LVUsers;
    EXPECT_EQ(list->items()->count(), 0);
    EXPECT_EQ(list->items()->tag(), 0);
    const char* headers[] = {"手机", "省", "市", "类型"};
    // Four columns, each 120 pixels wide in the header, titled 手机, 省, 市 and 类型.
    ASSERT_EQ(list->items()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->items()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headers[c]));
        EXPECT_EQ(list->header()->sectionSize(c), 120);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_TRUE(form->suiRadioButton1->isChecked());
    EXPECT_FALSE(form->suiRadioButton2->isChecked());
    EXPECT_TRUE(form->suiEdit1->text().isEmpty());
    EXPECT_TRUE(form->suiEdit2->text().isEmpty());

    // Exactly two panels: a first panel of 300 pixels and a last one taking the rest of the bar.
    ASSERT_EQ(form->StatusBar1->panelCount(), 2);
    EXPECT_EQ(form->StatusBar1->panel(0)->width(), 300);
    // The last panel is at least its 50 pixels and reaches the bar's right edge, so that the
    // extractor's texts show whole.
    EXPECT_GE(form->StatusBar1->panel(1)->width(), 50);
    // The right edge may fall up to 8 pixels short of the bar's width.
    EXPECT_GE(form->StatusBar1->panel(1)->geometry().right(), form->StatusBar1->width() - 8);
    // A long import message must fit the last panel's content width in that panel's own font.
    const QString imported = QStringLiteral("完成! 添加 123456 个号码,来自 12 个文件");
    EXPECT_LE(form->StatusBar1->panel(1)->fontMetrics().horizontalAdvance(imported),
              form->StatusBar1->panel(1)->contentsRect().width());
    EXPECT_EQ(form->StatusBar1->panelText(0), "");
    EXPECT_EQ(form->StatusBar1->panelText(1), "");

    EXPECT_FALSE(form->suiScrollBar1->isVisible());
    EXPECT_FALSE(form->suiScrollBar1->isEnabled());
    // No page is loaded into the web panel until something requests one.
    EXPECT_TRUE(form->CppWebBrowser1->url().isEmpty());
}

TEST_F(MainWindow, RadioButtonsExcludeEachOther)
{
    QTest::mouseClick(form->suiRadioButton2, Qt::LeftButton);
    EXPECT_TRUE(form->suiRadioButton2->isChecked());
    EXPECT_FALSE(form->suiRadioButton1->isChecked());
    QTest::mouseClick(form->suiRadioButton1, Qt::LeftButton);
    EXPECT_TRUE(form->suiRadioButton1->isChecked());
    EXPECT_FALSE(form->suiRadioButton2->isChecked());
}

TEST_F(MainWindow, ResizingKeepsThePanelTheInputListAndTheStatusBar)
{
    const struct {
        QSize size;
    } sizes[] = {{QSize(1000, 700)}, {QSize(600, 300)}, {QSize(864, 496)}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size.width());
        form->resize(s.size);
        // Processing events lets the layout react to the resize before the geometries are read.
        QCoreApplication::processEvents();
        const int w = s.size.width();
        const int h = s.size.height();
        EXPECT_EQ(form->suiPanel3->geometry(), QRect(0, 20, w, 97));
        EXPECT_EQ(form->Memo1->geometry(), QRect(0, 117, 185, h - 117 - 19));
        EXPECT_EQ(form->LVUsers->geometry(), QRect(185, 117, w - 185, h - 117 - 19));
        EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, h - 19, w, 19));
        // Panel1 keeps its left edge at 488 and a 7-pixel right margin; max(0, …) keeps the width
        // from going negative in windows narrower than 495.
        EXPECT_EQ(form->Panel1->geometry(), QRect(488, 24, std::max(0, w - 488 - 7), 69));
        EXPECT_EQ(form->CppWebBrowser1->size(), form->Panel1->size());
    }
}

TEST_F(MainWindow, FoldingTheOperationsPanelGivesItsSpaceToTheLists)
{
    // Folding the panel shrinks it to its title bar, so both lists move up to 20 + kTitleHeight
    // and grow down to the status bar at 496-19 = 477; a second click restores the design
    // geometry.
    QToolButton* fold = form->suiPanel3->foldButton();
    ASSERT_TRUE(fold->isVisible());
    QTest::mouseClick(fold, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->suiPanel3->height(), platform::TitledPanel::kTitleHeight);
    const int top = 20 + platform::TitledPanel::kTitleHeight;
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, top, 185, 496 - top - 19));
    EXPECT_EQ(form->LVUsers->geometry(), QRect(185, top, 679, 496 - top - 19));
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("操作"));

    QTest::mouseClick(fold, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->suiPanel3->geometry(), QRect(0, 20, 864, 97));
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, 117, 185, 360));
    EXPECT_EQ(form->Panel1->geometry(), QRect(488, 24, 369, 69));
}

TEST_F(MainWindow, TheSkinnedScrollBarShowsOnlyWhileRowsDoNotFit)
{
    // 200 rows need more height than the 360-pixel list, so the skinned scroll bar must appear;
    // clearing them must hide and disable it again.
    platform::ListModel* rows = form->LVUsers->items();
    for (int i = 0; i < 200; ++i) {
        const int r = rows->add();
        rows->setCaption(r, std::to_string(13800000000LL + i));
    }
    // The view lays out its scroll bar lazily.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->suiScrollBar1->isVisible(); }, 2000));
    EXPECT_TRUE(form->suiScrollBar1->isVisible());
    EXPECT_TRUE(form->suiScrollBar1->isEnabled());
    EXPECT_GT(form->suiScrollBar1->maximum(), 0);
    // The list's vertical scroll bar is the skinned bar itself.
    EXPECT_EQ(form->LVUsers->verticalScrollBar(), form->suiScrollBar1);
    rows->clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->suiScrollBar1->isVisible(); }, 2000));
    EXPECT_FALSE(form->suiScrollBar1->isVisible());
    EXPECT_FALSE(form->suiScrollBar1->isEnabled());
}

// A handler that throws platform::Error leads to one recorded box of kind Exception carrying the
// error's text, and the window keeps taking input afterwards.
TEST_F(MainWindow, AnExceptionInAClickHandlerIsShownAndTheWindowStaysUsable)
{
    int clicks = 0;
    QObject::connect(form->suiButton15, &QPushButton::clicked, form.get(), [&] {
        ++clicks;
        throw platform::Error(fromUtf8("无法打开数据库"));
    });
    int others = 0;
    QObject::connect(form->suiButton10, &QPushButton::clicked, form.get(), [&] { ++others; });

    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
    EXPECT_EQ(testsupport::dialogs().boxes[0].text, fromUtf8("无法打开数据库"));

    // The button is not left pressed, the same handler runs again, other controls work.
    EXPECT_FALSE(form->suiButton15->isDown());
    // A second click reaches the same handler and records a second box, so the throw left the
    // connection in place.
    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(testsupport::dialogs().boxes.size(), 2u);
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(others, 1);
    QTest::keyClicks(form->suiEdit1, QStringLiteral("abc"));
    EXPECT_EQ(form->suiEdit1->text(), QStringLiteral("abc"));
}

TEST_F(MainWindow, AnyOtherThrownValueShowsAnEmptyMessage)
{
    // A thrown int, not a platform::Error, still records a box, but with an empty text.
    QObject::connect(form->suiButton9, &QPushButton::clicked, form.get(), [] { throw 42; });
    QTest::mouseClick(form->suiButton9, Qt::LeftButton);
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].text, "");
}

// Dragging the title bar from (300,10) to (350,40) moves the window by the same (50,30).
TEST_F(MainWindow, TheTitleBarMovesMaximisesAndRestoresTheWindow)
{
    platform::SkinForm* frame = form->suiForm1;
    const QPoint start = form->pos();
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(frame, QPoint(350, 40));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(350, 40));
    EXPECT_EQ(form->pos(), start + QPoint(50, 30));

    // The buttons, left to right on the title bar: control box; then minimise, maximise, close.
    EXPECT_LT(frame->controlBoxButton()->x(), frame->minimizeButton()->x());
    EXPECT_LT(frame->minimizeButton()->x(), frame->maximizeButton()->x());
    EXPECT_LT(frame->maximizeButton()->x(), frame->closeButton()->x());
    // Every title-bar button lies wholly inside the title bar's kTitleHeight.
    for (QToolButton* b :
         {frame->controlBoxButton(), frame->closeButton(), frame->maximizeButton(), frame->minimizeButton()}) {
        EXPECT_LT(b->geometry().bottom(), platform::SkinForm::kTitleHeight);
    }

    // The maximise button toggles: the first click maximises, the second restores; processing
    // events lets the window state change first.
    QTest::mouseClick(frame->maximizeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    QTest::mouseClick(frame->maximizeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isMaximized());

    // The close button hides the window.
    QTest::mouseClick(frame->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindow, TheBorderResizesTheWindow)
{
    platform::SkinForm* frame = form->suiForm1;
    // The bottom-right corner lies over the status bar, as it does for the user.
    const QPoint corner(863, 495);
    QWidget* under = form->childAt(corner);
    ASSERT_NE(under, nullptr);
    const QPoint local = under->mapFrom(form.get(), corner);
    QTest::mousePress(under, Qt::LeftButton, {}, local);
    QTest::mouseMove(under, local + QPoint(100, 50));
    QTest::mouseRelease(under, Qt::LeftButton, {}, local + QPoint(100, 50));
    // Dragging the corner by (100,50) gives 964x546; the skinned frame follows, and the result
    // list keeps its left edge at 185, so it is 779 wide.
    EXPECT_EQ(form->size(), QSize(964, 546));
    EXPECT_EQ(frame->size(), QSize(964, 546));
    EXPECT_EQ(form->LVUsers->width(), 964 - 185);

    // Not below the minimum size.
    const QPoint now(963, 545);
    QWidget* again = form->childAt(now);
    const QPoint local2 = again->mapFrom(form.get(), now);
    QTest::mousePress(again, Qt::LeftButton, {}, local2);
    QTest::mouseMove(again, local2 - QPoint(2000, 2000));
    QTest::mouseRelease(again, Qt::LeftButton, {}, local2 - QPoint(2000, 2000));
    EXPECT_EQ(form->size(), QSize(130, 50));
}
