// The list view on a long list while rows pour in: it may lay the rows out later than Qt
// would, and must still show the model's rows in their order, keep the selection on its row,
// catch up with every row added, and lay out at once after anything but an addition.
#include "platform/widgets/ListView.h"
#include "core/text/CompareText.h"
#include "platform/widgets/ListModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

#include <random>
#include <string>
#include <vector>

using namespace tarvel;
using platform::ListItem;
using platform::ListModel;
using platform::ListView;

namespace {

// Long enough for a layout to take a while, so that the view lays out less often than Qt asks.
constexpr int kLongList = 20000;

std::string number(std::mt19937& random)
{
    return std::to_string(13000000000ULL + random() % 1000000000ULL);
}

void addRow(ListModel& model, const std::string& caption)
{
    int row = model.add();
    row = model.setCaption(row, caption);
    for (const char* text : {"p", "c", "t"}) {
        model.addSubItem(row, text);
    }
}

// A shown view over a long list sorted by number, as the main window's result list is.
struct ShownList {
    ShownList()
    {
        model.setHeaders({"a", "b", "c", "d"});
        model.setCompare([](const ListItem& a, const ListItem& b) { return core::compareText(a.caption, b.caption); });
        view.resize(400, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < kLongList; ++i) {
            addRow(model, number(random));
        }
        QCoreApplication::processEvents();
    }

    // Bursts of rows with the events handled between them, as the batch adds its answers.
    void addBursts(int bursts, int rows)
    {
        for (int b = 0; b < bursts; ++b) {
            for (int i = 0; i < rows; ++i) {
                addRow(model, number(random));
            }
            QCoreApplication::processEvents();
        }
    }

    // Whether the view knows the last row: it has laid out every row there is.
    bool caughtUp() { return view.visualRect(model.index(model.count() - 1, 0)).isValid(); }

    // The row drawn at a position of the viewport.
    int rowAt(int y) { return view.indexAt(QPoint(5, y)).row(); }

    std::mt19937 random{5};
    ListView view;
    ListModel& model = *view.items();
};

TEST(ListView, CatchesUpWithRowsAddedInBurstsAndShowsThemInOrder)
{
    ShownList list;
    list.addBursts(50, 51);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.caughtUp(); }, 5000));
    EXPECT_TRUE(list.model.inOrder());
    list.view.scrollToBottom();
    const int rowHeight = list.view.visualRect(list.model.index(0, 0)).height();
    const int bottom = list.view.viewport()->height() - rowHeight / 2;
    EXPECT_EQ(list.rowAt(bottom), list.model.count() - 1);
    EXPECT_EQ(list.view.verticalScrollBar()->maximum(),
              list.model.count() - list.view.viewport()->height() / rowHeight);
}

TEST(ListView, SelectionStaysOnItsRowAndIsDrawnThereWhileRowsSortInAbove)
{
    ShownList list;
    list.view.selectRow(kLongList / 2);
    const std::string selected = list.model.caption(kLongList / 2);
    list.addBursts(20, 51);
    ASSERT_EQ(list.model.caption(list.view.selectedRow()), selected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.caughtUp(); }, 5000));
    list.view.scrollTo(list.model.index(list.view.selectedRow(), 0));
    const QRect shown = list.view.visualRect(list.model.index(list.view.selectedRow(), 0));
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(list.rowAt(shown.center().y()), list.view.selectedRow());
    EXPECT_EQ(list.model.caption(list.view.selectedRow()), selected);
}

// What else changes the rows (removing, clearing, sorting by another column) lays out at
// once, however recent the last layout: the rows laid out before may no longer exist.
TEST(ListView, LaysOutAtOnceAfterAnythingButAnAddition)
{
    const struct {
        const char* change;
        void (*apply)(ListModel&);
    } cases[] = {
        {"the last rows removed",
         [](ListModel& m) {
             m.removeRowsAt({m.count() - 1, m.count() - 2, 0});
         }},
        {"one row removed", [](ListModel& m) { m.remove(m.count() / 2); }},
        {"sorted by another column",
         [](ListModel& m) {
             m.setTag(1);
             m.sort();
         }},
        {"cleared and a row added",
         [](ListModel& m) {
             m.clear();
             addRow(m, "13800000000");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ShownList list;
        list.addBursts(3, 51);
        c.apply(list.model);
        EXPECT_TRUE(list.caughtUp());
        EXPECT_EQ(list.rowAt(list.view.visualRect(list.model.index(0, 0)).center().y()), 0);
    }
}

} // namespace
