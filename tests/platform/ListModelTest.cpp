// The list's rows: the three-move add that sorts each row into place, the whole-list sort,
// the in-order bookkeeping, a selection that follows its row, and removal of many rows at once.
#include "platform/widgets/ListModel.h"
#include "core/text/CompareText.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include <algorithm>
#include <random>

using namespace tarvel;
using platform::ListItem;
using platform::ListModel;

namespace {

// The comparison the main window installs: by caption for Tag 0, by sub-text Tag - 1 otherwise.
void installCompare(ListModel& model)
{
    model.setCompare([&model](const ListItem& a, const ListItem& b) {
        const int column = model.tag();
        if (column == 0) {
            return core::compareText(a.caption, b.caption);
        }
        const auto sub = [column](const ListItem& it) -> std::string_view {
            const auto i = static_cast<size_t>(column - 1);
            return i < it.subItems.size() ? std::string_view(it.subItems[i]) : std::string_view();
        };
        return core::compareText(sub(a), sub(b));
    });
}

void addRow(ListModel& model, const std::string& number, const std::vector<std::string>& subs)
{
    int row = model.add();
    row = model.setCaption(row, number);
    for (const std::string& s : subs) {
        model.addSubItem(row, s);
    }
}

std::vector<std::string> captions(const ListModel& model)
{
    std::vector<std::string> out;
    for (int i = 0; i < model.count(); ++i) {
        out.push_back(model.caption(i));
    }
    return out;
}

// The comparison of installCompare, for rows outside a model.
int compareAt(const ListItem& a, const ListItem& b, int tag)
{
    if (tag == 0) {
        return core::compareText(a.caption, b.caption);
    }
    const auto i = static_cast<size_t>(tag - 1);
    return core::compareText(i < a.subItems.size() ? a.subItems[i] : std::string(),
                             i < b.subItems.size() ? b.subItems[i] : std::string());
}

std::string joined(const ListItem& item)
{
    std::string line = item.caption;
    for (const std::string& s : item.subItems) {
        line += "|" + s;
    }
    return line;
}

std::vector<std::string> rows(const ListModel& model)
{
    std::vector<std::string> out;
    for (int i = 0; i < model.count(); ++i) {
        out.push_back(joined(model.item(i)));
    }
    return out;
}

std::vector<std::string> rows(const std::vector<ListItem>& items)
{
    std::vector<std::string> out;
    for (const ListItem& item : items) {
        out.push_back(joined(item));
    }
    return out;
}

std::vector<std::string> column(const ListModel& model, int sub)
{
    std::vector<std::string> out;
    for (int i = 0; i < model.count(); ++i) {
        out.push_back(model.item(i).subItems.at(static_cast<size_t>(sub)));
    }
    return out;
}

} // namespace

TEST(ListModel, RowsSortIntoPlaceByNumberAsTheyArrive)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    const std::vector<std::string> arrivals = {"13900000000", "13800138000", "15000000001", "13800138000",
                                               "1380013800",  "abc",         "ABD",         "138001380001"};
    std::vector<std::string> expected;
    for (const std::string& number : arrivals) {
        addRow(model, number, {"p", "c", "t"});
        expected.push_back(number);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return core::compareText(a, b) < 0; });
        EXPECT_EQ(captions(model), expected);
        EXPECT_TRUE(model.inOrder());
    }
}

TEST(ListModel, EqualNumbersKeepTheirArrivalOrder)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    addRow(model, "13800138000", {"first"});
    addRow(model, "13800138000", {"second"});
    addRow(model, "13700000000", {"x"});
    addRow(model, "13800138000", {"third"});
    EXPECT_EQ(column(model, 0), (std::vector<std::string>{"x", "first", "second", "third"}));
}

TEST(ListModel, ColumnSortAndRowsWithoutSubTextsYet)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    addRow(model, "13800000001", {"\xB9\xE3\xB6\xAB", "x", "t"}); // 广东
    addRow(model, "13800000002", {"\xB1\xB1\xBE\xA9", "x", "t"}); // 北京
    model.setTag(1);
    model.sort();
    EXPECT_EQ(captions(model), (std::vector<std::string>{"13800000002", "13800000001"}));
    EXPECT_TRUE(model.inOrder());

    // A new row sorts in while it has no province yet; that must not fail.
    const int placed = model.setCaption(model.add(), "13000000000");
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(model.caption(placed), "13000000000");
    // 安徽, under the sort column; the row waits for its other texts before it goes to its place.
    model.addSubItem(placed, "\xB0\xB2\xBB\xD5");
    EXPECT_FALSE(model.inOrder());
    model.sort();
    EXPECT_EQ(captions(model), (std::vector<std::string>{"13000000000", "13800000002", "13800000001"}));

    // Sorting again by the same column keeps the same order.
    model.sort();
    EXPECT_EQ(captions(model), (std::vector<std::string>{"13000000000", "13800000002", "13800000001"}));
}

// Rows added in the three moves under each sort column: after every row the list is what a
// full stable sort of the rows before it and the new one gives, and no row sorts the whole list.
TEST(ListModel, EveryNewRowGoesWhereAFullStableSortPutsIt)
{
    // Ties in every column, ASCII case, a blank and empty texts.
    const std::vector<std::vector<std::string>> arrivals = {
        {"13800000005", "g", "s", "m"},  {"13900000001", "b", "b", "u"}, {"13800000003", "g", " ", "t"},
        {"15000000002", "s", "s", "m"},  {"13700000009", "", "", ""},    {"18900000004", "g", "z", "t"},
        {"13300000006", "b", "b", "tv"}, {"17000000007", "X", "a", "x"}, {"17000000008", "x", "A", "X"},
        {"13800000000", "g", "s", "m"},  {"13800000005", "a", "s", "m"},
    };
    for (int tag = 0; tag <= 3; ++tag) {
        SCOPED_TRACE("sort column " + std::to_string(tag));
        ListModel model;
        model.setHeaders({"a", "b", "c", "d"});
        installCompare(model);
        model.setTag(tag);
        model.sort();
        QSignalSpy fullSorts(&model, &QAbstractItemModel::layoutChanged);
        std::vector<ListItem> expected;
        for (const auto& a : arrivals) {
            addRow(model, a[0], {a[1], a[2], a[3]});
            expected.push_back(ListItem{a[0], {a[1], a[2], a[3]}});
            std::stable_sort(expected.begin(), expected.end(),
                             [tag](const ListItem& x, const ListItem& y) { return compareAt(x, y, tag) < 0; });
            EXPECT_EQ(rows(model), rows(expected)) << "after " << a[0] << " " << a[1];
            EXPECT_TRUE(model.inOrder());
        }
        EXPECT_EQ(fullSorts.count(), 0);
    }
}

// The same over many rows, across the store's chunks, checked after every row.
TEST(ListModel, ManyNewRowsUnderASubTextColumnStayInOrder)
{
    std::mt19937 random(5);
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    model.setTag(2);
    model.sort();
    std::vector<ListItem> expected;
    for (int i = 0; i < 1300; ++i) {
        ListItem item{std::to_string(13000000000LL + random() % 1000000),
                      {std::string(1, static_cast<char>('a' + random() % 3)),
                       std::string(1, static_cast<char>('a' + random() % 7)), "t"}};
        addRow(model, item.caption, item.subItems);
        expected.push_back(item);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ListItem& x, const ListItem& y) { return compareAt(x, y, 2) < 0; });
        ASSERT_EQ(rows(model), rows(expected)) << "after row " << i;
    }
}

// The whole-list sort against std::stable_sort: many ties, and lengths around the sort's runs.
TEST(ListModel, SortIsStableAtEveryLength)
{
    std::mt19937 random(9);
    for (const int length : {0, 1, 2, 7, 8, 9, 17, 1000, 4099}) {
        SCOPED_TRACE(length);
        ListModel model;
        model.setHeaders({"a", "b", "c", "d"});
        installCompare(model);
        for (int i = 0; i < length; ++i) {
            addRow(model, std::to_string(100000 + random() % 900000) + "-" + std::to_string(i),
                   {std::string(1, static_cast<char>('a' + random() % 5))});
        }
        std::vector<std::pair<std::string, std::string>> expected;
        for (int i = 0; i < model.count(); ++i) {
            expected.emplace_back(model.item(i).subItems.at(0), model.caption(i));
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return core::compareText(x.first, y.first) < 0; });
        model.setTag(1);
        model.sort();
        std::vector<std::string> sorted;
        for (const auto& e : expected) {
            sorted.push_back(e.second);
        }
        EXPECT_EQ(captions(model), sorted);
    }
}

TEST(ListModel, OnlyAChangedCaptionSorts)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    model.setTag(1);
    for (const char* province : {"c", "a", "b"}) {
        addRow(model, std::string("1380000000") + province, {province});
    }
    // Sub-texts arrived after the captions, so the list is not in province order yet.
    const std::vector<std::string> before = captions(model);
    model.setCaption(0, model.caption(0)); // the same text: no sort
    EXPECT_EQ(captions(model), before);
    model.setCaption(0, model.caption(0) + "9"); // a different text: the whole list sorts
    EXPECT_EQ(column(model, 0), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ListModel, RemoveAndClear)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    for (const char* n : {"3", "1", "2"}) {
        addRow(model, n, {});
    }
    model.remove(1);
    EXPECT_EQ(captions(model), (std::vector<std::string>{"1", "3"}));
    model.remove(5); // out of range: nothing
    EXPECT_EQ(model.count(), 2);
    // An appended row removed before its caption was set does not disturb later placements.
    model.add();
    model.remove(model.count() - 1);
    addRow(model, "2", {});
    EXPECT_EQ(captions(model), (std::vector<std::string>{"1", "2", "3"}));
    model.clear();
    EXPECT_EQ(model.count(), 0);
    addRow(model, "5", {});
    addRow(model, "4", {});
    EXPECT_EQ(captions(model), (std::vector<std::string>{"4", "5"}));
}

TEST(ListModel, SelectionStaysOnItsRowWhenRowsSortInAbove)
{
    platform::ListView view;
    ListModel& model = *view.items();
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    addRow(model, "13800000005", {"p"});
    addRow(model, "13800000007", {"p"});
    view.selectRow(1);
    ASSERT_EQ(model.caption(view.selectedRow()), "13800000007");

    addRow(model, "13800000001", {"p"}); // placed by binary search above the selection
    EXPECT_EQ(model.caption(view.selectedRow()), "13800000007");
    model.setTag(1);
    addRow(model, "13800000000", {"a"}); // a full sort
    EXPECT_EQ(model.caption(view.selectedRow()), "13800000007");
}

TEST(ListModel, SelectionStaysOnItsRowWhenNewRowsMoveToTheirPlaceUnderASubTextColumn)
{
    platform::ListView view;
    ListModel& model = *view.items();
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    model.setTag(1);
    model.sort();
    addRow(model, "13800000002", {"b", "c", "t"});
    addRow(model, "13800000004", {"d", "c", "t"});
    view.selectRow(1);
    ASSERT_EQ(model.caption(view.selectedRow()), "13800000004");

    addRow(model, "13800000001", {"a", "c", "t"}); // to the top
    addRow(model, "13800000005", {"e", "c", "t"}); // to the end
    addRow(model, "13800000003", {"c", "c", "t"}); // lands just above the selection
    EXPECT_EQ(column(model, 0), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(model.caption(view.selectedRow()), "13800000004");
}

// A row that never receives all its texts leaves the order to the next full sort.
TEST(ListModel, ARowShortOfTextsIsPlacedByTheNextSort)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    model.setTag(1);
    model.sort();
    addRow(model, "13800000002", {"b", "c", "t"});
    addRow(model, "13800000003", {"z"}); // placed without its province; waits for texts that never come
    EXPECT_FALSE(model.inOrder());
    addRow(model, "13800000001", {"c", "c", "t"});
    EXPECT_EQ(captions(model), (std::vector<std::string>{"13800000002", "13800000001", "13800000003"}));
    EXPECT_TRUE(model.inOrder());
}

// A list without a compare handler (a writer's test list, say) keeps its rows as they come, under
// any Tag.
TEST(ListModel, WithoutACompareHandlerRowsStayWhereTheyArrive)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    model.setTag(1);
    model.clear();
    for (const char* n : {"3", "1", "2"}) {
        addRow(model, n, {n, "c", "t"});
    }
    EXPECT_EQ(captions(model), (std::vector<std::string>{"3", "1", "2"}));
}

TEST(ListModel, RemoveRowsAtRemovesEachRunInOneStep)
{
    platform::ListView view;
    ListModel& model = *view.items();
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    std::vector<std::string> reference;
    for (int i = 0; i < 3000; ++i) {
        reference.push_back(std::to_string(10000 + i));
        addRow(model, reference.back(), {"p"});
    }
    view.selectRow(2500);

    // A long run across many storage chunks, scattered rows, repeats, positions out of range,
    // in no particular order; the selected row stays.
    std::vector<int> doomed = {2999, -1, 3000, 7, 7, 8, 9};
    for (int r = 100; r < 1900; ++r) {
        doomed.push_back(r);
    }
    std::mt19937 random(3);
    for (int k = 0; k < 200; ++k) {
        doomed.push_back(static_cast<int>(1900 + random() % 1100));
    }
    doomed.erase(std::remove(doomed.begin(), doomed.end(), 2500), doomed.end());
    std::shuffle(doomed.begin(), doomed.end(), random);

    std::vector<bool> gone(reference.size(), false);
    for (int r : doomed) {
        if (r >= 0 && r < static_cast<int>(reference.size())) {
            gone[static_cast<size_t>(r)] = true;
        }
    }
    std::vector<std::string> expected;
    int runs = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (!gone[i]) {
            expected.push_back(reference[i]);
        } else if (i == 0 || !gone[i - 1]) {
            ++runs;
        }
    }

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeRowsAt(doomed);
    EXPECT_EQ(captions(model), expected);
    EXPECT_EQ(removed.count(), runs);
    EXPECT_EQ(model.caption(view.selectedRow()), "12500");
    EXPECT_TRUE(model.inOrder());

    // The list is still in order, so new rows go to their place.
    addRow(model, "10150", {"p"});
    expected.insert(std::upper_bound(expected.begin(), expected.end(), std::string("10150")), "10150");
    EXPECT_EQ(captions(model), expected);

    model.removeRowsAt({});
    EXPECT_EQ(captions(model), expected);
}

TEST(ListModel, RemoveRowsAtKeepsARowAwaitingItsCaptionPlaceable)
{
    ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    installCompare(model);
    for (const char* n : {"1", "3", "5", "7"}) {
        addRow(model, n, {});
    }
    // Rows above the appended row go: it must still be placed by its caption.
    const int appended = model.add();
    model.removeRowsAt({0, 2});
    const int placed = model.setCaption(appended - 2, "4");
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(captions(model), (std::vector<std::string>{"3", "4", "7"}));

    // The appended row itself goes: later rows still sort into place.
    model.add();
    model.removeRowsAt({1, model.count() - 1});
    addRow(model, "5", {});
    EXPECT_EQ(captions(model), (std::vector<std::string>{"3", "5", "7"}));
}
