// The result list's commands on the real window: header clicks, rows sorting in as they
// arrive, double-click, "清空", "去重复" and "过滤", also while the list changes under them.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "app/results/ResultRow.h"
#include "platform/events/Messages.h"
#include "platform/events/Timer.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"
#include "platform/widgets/TitledPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;
using platform::gbk::toUtf8;

namespace {

class ResultList : public testsupport::MainWindowFixture {
protected:
    // Every row as "number|province|city|type", in UTF-8.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list().count(); ++i) {
            const platform::ListItem& item = list().item(i);
            std::string line = toUtf8(item.caption);
            for (const std::string& s : item.subItems) {
                line += "|" + toUtf8(s);
            }
            out.push_back(line);
        }
        return out;
    }

    void clickHeader(int column)
    {
        QHeaderView* header = form->LVUsers->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    QPoint rowCentre(int row) const { return form->LVUsers->visualRect(list().index(row, 0)).center(); }

    void clickRow(int row) { QTest::mouseClick(form->LVUsers->viewport(), Qt::LeftButton, {}, rowCentre(row)); }
    void doubleClickRow(int row) { QTest::mouseDClick(form->LVUsers->viewport(), Qt::LeftButton, {}, rowCentre(row)); }

    void filter(const std::string& first, const std::string& second, bool removeMatches)
    {
        form->suiEdit1->setText(QString::fromUtf8(first));
        form->suiEdit2->setText(QString::fromUtf8(second));
        (removeMatches ? form->suiRadioButton1 : form->suiRadioButton2)->setChecked(true);
        QTest::mouseClick(form->suiButton11, Qt::LeftButton);
    }
};

// The application's throttled message helper, for the length of a test: the long commands
// then work in slices and delete in batches, as they do for the user.
class ThrottledMessages {
public:
    ThrottledMessages() { platform::setMessageThrottle(true); }
    ~ThrottledMessages() { platform::setMessageThrottle(false); }
};

} // namespace

TEST_F(ResultList, RowsArriveInNumberOrderWithoutAClick)
{
    for (const char* number : {"13900000000", "13800138000", "15000000001", "1380013800", "13800138001"}) {
        addRow(number, {"p", "c", "t"});
    }
    EXPECT_EQ(list().tag(), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1380013800|p|c|t", "13800138000|p|c|t", "13800138001|p|c|t",
                                                "13900000000|p|c|t", "15000000001|p|c|t"}));
}

TEST_F(ResultList, HeaderClicksSortAscendingAndNeverToggle)
{
    addRow("13800000001", {"广东", "b", "x"});
    addRow("13800000002", {"北京", "A", "y"});
    addRow("13800000003", {"上海", "a", "z"});
    addRow("13800000004", {"北京", "C", "w"});

    // GBK byte order: 北京 (B1 B1) before 广东 (B9 E3) before 上海 (C9 CF).
    const std::vector<std::string> byProvince = {"13800000002|北京|A|y", "13800000004|北京|C|w", "13800000001|广东|b|x",
                                                 "13800000003|上海|a|z"};
    clickHeader(1);
    EXPECT_EQ(list().tag(), 1);
    EXPECT_EQ(rows(), byProvince);
    clickHeader(1);
    EXPECT_EQ(rows(), byProvince);

    // ASCII case folds: "A" and "a" are equal and keep their order, "b" comes before "C".
    clickHeader(2);
    EXPECT_EQ(list().tag(), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000002|北京|A|y", "13800000003|上海|a|z", "13800000001|广东|b|x",
                                                "13800000004|北京|C|w"}));
    clickHeader(3);
    EXPECT_EQ(list().tag(), 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000004|北京|C|w", "13800000001|广东|b|x", "13800000002|北京|A|y",
                                                "13800000003|上海|a|z"}));
}

TEST_F(ResultList, AfterAClickOnTheNumberHeaderLaterRowsLandInPlace)
{
    addRow("13800000005", {"广东"});
    addRow("13800000009", {"北京"});
    clickHeader(1);
    clickHeader(0);
    EXPECT_EQ(list().tag(), 0);
    addRow("13800000007", {"上海"});
    addRow("13800000001", {"上海"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000001|上海", "13800000005|广东", "13800000007|上海",
                                                "13800000009|北京"}));
}

TEST_F(ResultList, RowsWithoutSubTextsSortDeduplicateAndFilter)
{
    addRow("13800000001", {"广东", "深圳", "移动"});
    for (int column = 1; column <= 3; ++column) {
        clickHeader(column);
        const int row = list().setCaption(list().add(), fromUtf8("1390000000" + std::to_string(column)));
        EXPECT_EQ(list().caption(row), fromUtf8("1390000000" + std::to_string(column)));
        clickHeader(column);
    }
    EXPECT_EQ(list().count(), 4);
    list().setCaption(list().add(), fromUtf8("13900000001")); // a second one with the same key

    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(list().count(), 4);
    filter("0000000", "", false);
    EXPECT_EQ(list().count(), 4);
    filter("390", "", true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000001|广东|深圳|移动"}));
}

TEST_F(ResultList, RowsArrivingUnderTheProvinceColumnAreInOrderAfterTheNextFullSort)
{
    addRow("13800000001", {"广东"});
    addRow("13800000002", {"北京"});
    clickHeader(1);
    // Rows that receive their province and never their city and type wait for those texts:
    // each next row finds the list out of order, and the whole list sorts, theirs included.
    addRow("13800000003", {"上海"});
    addRow("13800000004", {"浙江"});
    addRow("13800000005", {"北京"});
    const std::vector<std::string> all = rows();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + 1, all.end()),
        (std::vector<std::string>{"13800000002|北京", "13800000001|广东", "13800000003|上海", "13800000004|浙江"}));
    clickHeader(1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000005|北京", "13800000002|北京", "13800000001|广东",
                                                "13800000003|上海", "13800000004|浙江"}));
}

// Rows arrive as the lookup adds them while the list is sorted by each column in turn: after
// every row the list is what a full stable sort of the rows before it and the new one gives,
// and the CSV export lists the rows in that order.
TEST_F(ResultList, EveryNewRowIsInItsPlaceAtOnceAndTheExportFollows)
{
    // Ties in every column, ASCII case, a web answer's blank city, an unanswered key's empty texts.
    const std::vector<std::vector<std::string>> arrivals = {
        {"13800000005", "广东省", "深圳市", "中国移动"},
        {"13900000001", "北京市", "北京市", "中国联通"},
        {"13800000003", "广东省", " ", "中国电信"},
        {"15000000002", "上海市", "上海市", "中国移动"},
        {"13700000009", "", "", ""},
        {"18900000004", "广东省", "广州市", "中国电信"},
        {"13300000006", "北京市", "北京市", "中国电信虚拟运营商"},
        {"17000000007", "Xinjiang", "a", "x"},
        {"17000000008", "xinjiang", "A", "X"},
        {"13800000000", "广东省", "深圳市", "中国移动"},
    };
    const QString csv = tempFolder() + QStringLiteral("order.csv");
    for (int column = 0; column <= 3; ++column) {
        SCOPED_TRACE("sorted by column " + std::to_string(column));
        QTest::mouseClick(form->suiButton15, Qt::LeftButton);
        clickHeader(column);
        std::vector<platform::ListItem> expected;
        for (const std::vector<std::string>& a : arrivals) {
            addRow(a[0], {a[1], a[2], a[3]});
            expected.push_back({fromUtf8(a[0]), {fromUtf8(a[1]), fromUtf8(a[2]), fromUtf8(a[3])}});
            std::stable_sort(expected.begin(), expected.end(),
                             [column](const platform::ListItem& x, const platform::ListItem& y) {
                                 return results::compareRows(x, y, column) < 0;
                             });
            std::vector<std::string> lines;
            for (const platform::ListItem& item : expected) {
                lines.push_back(toUtf8(item.caption) + "|" + toUtf8(item.subItems[0]) + "|" + toUtf8(item.subItems[1]) +
                                "|" + toUtf8(item.subItems[2]));
            }
            EXPECT_EQ(rows(), lines) << "after " << a[0];
        }

        testsupport::dialogs().saveAnswers = {csv};
        QTest::mouseClick(form->suiButton14, Qt::LeftButton);
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> written = file.readAll().split('\n');
        file.close();
        QFile::remove(csv);
        std::vector<std::string> exported;
        for (qsizetype i = 1; i < written.size(); ++i) { // after the header
            if (!written[i].isEmpty()) {
                exported.push_back(QString::fromLatin1(written[i]).section(u'"', 1, 1).toStdString());
            }
        }
        std::vector<std::string> numbers;
        for (const platform::ListItem& item : expected) {
            numbers.push_back(item.caption);
        }
        EXPECT_EQ(exported, numbers);
    }
}

TEST_F(ResultList, TheSelectionFollowsItsRowAndADoubleClickDeletesIt)
{
    addRow("13800000005", {"广东"});
    addRow("13800000007", {"上海"});
    addRow("13800000009", {"北京"});
    clickRow(1);
    ASSERT_EQ(form->LVUsers->selectedRow(), 1);

    addRow("13800000001", {"浙江"}); // placed above the selected row
    EXPECT_EQ(list().caption(form->LVUsers->selectedRow()), "13800000007");
    clickHeader(1); // a whole-list sort moves it
    EXPECT_EQ(list().caption(form->LVUsers->selectedRow()), "13800000007");

    doubleClickRow(form->LVUsers->selectedRow());
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000009|北京", "13800000005|广东", "13800000001|浙江"}));
}

TEST_F(ResultList, ADoubleClickWithoutASelectionDeletesNothing)
{
    addRow("13800000005", {"广东"});
    addRow("13800000007", {"上海"});
    ASSERT_EQ(form->LVUsers->selectedRow(), -1);
    const QRect last = form->LVUsers->visualRect(list().index(1, 0));
    QTest::mouseDClick(form->LVUsers->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(list().count(), 2);
}

TEST_F(ResultList, ClearEmptiesBothListsAndNothingElse)
{
    addRow("13800000005", {"广东"});
    addRow("13800000007", {"上海"});
    clickHeader(2);
    form->Memo1->setLines("13900000000\n13900000001\n");
    form->PendingCount = 3;
    form->ProcessedCount = 5;
    form->StatusBar1->setPanelText(0, fromUtf8("处理个数:5"));
    form->StatusBar1->setPanelText(1, "x");
    form->suiPanel3->setCaption(fromUtf8("剩余:3"));
    form->Timer1->setEnabled(true);
    form->Timer2->setEnabled(false);

    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    const bool timer1 = form->Timer1->enabled();
    const bool timer2 = form->Timer2->enabled();
    form->Timer1->setEnabled(false);

    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->Memo1->lineCount(), 0);
    EXPECT_EQ(form->PendingCount, 3);
    EXPECT_EQ(form->ProcessedCount, 5);
    EXPECT_EQ(form->StatusBar1->panelText(0), fromUtf8("处理个数:5"));
    // The status bar's other panel reports the rows removed, which undo can put back.
    EXPECT_EQ(form->StatusBar1->panelText(1), fromUtf8("已删除 2 行 (Ctrl+Z 撤销)"));
    EXPECT_EQ(form->suiPanel3->caption(), fromUtf8("剩余:3"));
    EXPECT_TRUE(timer1);
    EXPECT_FALSE(timer2);
    EXPECT_EQ(list().tag(), 2);

    // An empty result list still lets the input list be emptied.
    form->Memo1->setLines("13900000000\n");
    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    EXPECT_EQ(form->Memo1->lineCount(), 0);
}

TEST_F(ResultList, RemoveDuplicatesKeepsTheUpperRowOfEachNumberAndProvince)
{
    addRow("13800000001", {"广东", "深圳", "移动"});
    addRow("13800000001", {"广东", "广州", "联通"}); // same key, other city and type
    addRow("13800000001", {"北京", "北京", "移动"}); // same number, other province
    addRow("13800000002", {"abc", "x", "y"});
    addRow("13800000002", {"ABC", "x", "y"}); // letters differ in case only: not the same key
    addRow("13800000003", {"上海", "上海", "电信"});
    addRow("13800000003", {"上海", "上海", "电信"});
    addRow("13800000003", {"上海", "上海", "电信"});
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"13800000001|广东|深圳|移动", "13800000001|北京|北京|移动",
                                        "13800000002|abc|x|y", "13800000002|ABC|x|y", "13800000003|上海|上海|电信"}));

    // Once more changes nothing; one row and none stay as they are.
    const std::vector<std::string> once = rows();
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(rows(), once);
    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(list().count(), 0);
    addRow("13800000001", {"广东"});
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(list().count(), 1);
}

// The survivors must be those of comparing every row with every row below it.
TEST_F(ResultList, RemoveDuplicatesGivesWhatComparingEveryPairGives)
{
    std::mt19937 random(11);
    const std::vector<std::string> provinces = {"广东", "北京", "abc", "ABC", ""};
    for (int i = 0; i < 3000; ++i) {
        addRow(std::to_string(13800000000LL + random() % 400),
               {provinces[random() % provinces.size()], "c", std::to_string(i)});
    }
    clickHeader(3); // duplicates spread over the whole list
    std::vector<std::string> expected = rows();
    const auto keyOf = [](const std::string& row) {
        const size_t second = row.find('|', row.find('|') + 1);
        return row.substr(0, second);
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string key = keyOf(expected[i]);
        for (size_t j = i + 1; j < expected.size(); ++j) {
            if (keyOf(expected[j]) == key) {
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(j));
                --j;
            }
        }
    }
    ASSERT_LT(expected.size(), 2500u);
    {
        ThrottledMessages throttled;
        QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    }
    EXPECT_EQ(rows(), expected);
}

TEST_F(ResultList, RemoveDuplicatesCopesWithTheListChangingMeanwhile)
{
    for (int i = 10; i < 30; ++i) {
        addRow("138000000" + std::to_string(i), {"广东", "m", "t"});
    }
    clickHeader(2);
    // During the first pass of messages a row arrives at the top whose key equals a row far
    // below: that lower row goes, and the rows pushed down are not taken for duplicates.
    QTimer::singleShot(0, form.get(), [this] { addRow("13800000025", {"广东", "a", "new"}); });
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    std::vector<std::string> expected = {"13800000025|广东|a|new"};
    for (int i = 10; i < 30; ++i) {
        if (i != 25) {
            expected.push_back("138000000" + std::to_string(i) + "|广东|m|t");
        }
    }
    EXPECT_EQ(rows(), expected);

    // "清空" in the middle of it.
    addRow("13800000025", {"广东", "z", "t"});
    QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(form->suiButton15, Qt::LeftButton); });
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    EXPECT_EQ(list().count(), 0);
}

TEST_F(ResultList, FilterFollowsTheTableOfTextsAndChoice)
{
    const std::vector<std::string> all = {"13800000001|广东|深圳|移动", "13800000002|北京|北京|联通",
                                          "13800000003|广东|广州|电信", "13800000004|abc|x|y"};
    const struct {
        const char* first;
        const char* second;
        bool removeMatches;
        std::vector<int> kept;
    } cases[] = {
        {"广东", "", true, {1, 3}},
        {"广东", "", false, {0, 2}},
        {"广东", "深圳", true, {1, 2, 3}},
        {"广东", "深圳", false, {0}},
        {"北京", "移动", true, {0, 1, 2, 3}}, // no row holds both
        {"", "广东", true, {0, 1, 2, 3}},     // the second text alone filters nothing
        {"", "广东", false, {0, 1, 2, 3}},
        {"", "", true, {0, 1, 2, 3}},
        {"", "", false, {0, 1, 2, 3}},
        {"广东深圳", "", false, {0}}, // across the seam of province and city
        {"1广", "", false, {0}},      // across the seam of number and province
        {"4abcx", "y", true, {0, 1, 2}},
        {"ABC", "", true, {0, 1, 2, 3}}, // case counts
        {"abc", "", false, {3}},
        {" ", "", false, {}},      // a blank is text
        {"愣", "", false, {0, 2}}, // GBK E3 B6: the bytes between 广 and 东
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second + (c.removeMatches ? " remove" : " keep"));
        QTest::mouseClick(form->suiButton15, Qt::LeftButton);
        for (const std::string& row : all) {
            std::vector<std::string> parts;
            for (size_t from = 0;;) {
                const size_t bar = row.find('|', from);
                parts.push_back(row.substr(from, bar - from));
                if (bar == std::string::npos) {
                    break;
                }
                from = bar + 1;
            }
            addRow(parts[0], {parts.begin() + 1, parts.end()});
        }
        filter(c.first, c.second, c.removeMatches);
        std::vector<std::string> expected;
        for (int k : c.kept) {
            expected.push_back(all[static_cast<size_t>(k)]);
        }
        EXPECT_EQ(rows(), expected);
    }
}

TEST_F(ResultList, FilterReadsTheTextsAgainAfterEveryPass)
{
    addRow("13800000001", {"P"});
    addRow("13800000002", {"Q"});
    addRow("13800000003", {"P"});
    addRow("13800000004", {"Q"});
    // After the first row the user changes the text; the remaining rows go by the new one.
    QTimer::singleShot(0, form.get(), [this] { form->suiEdit1->setText(QStringLiteral("Q")); });
    filter("P", "", true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"13800000003|P"}));
}

TEST_F(ResultList, FilterGivesWhatOneRowAtATimeGives)
{
    std::mt19937 random(5);
    const std::vector<std::string> provinces = {"广东", "北京", "上海"};
    for (int i = 0; i < 5000; ++i) {
        addRow(std::to_string(13800000000LL + random() % 100000), {provinces[random() % 3], "c", "t"});
    }
    form->LVUsers->selectRow(2500);
    for (const auto& [text, removeMatches] : {std::pair{"北京", true}, std::pair{"广东", false}}) {
        std::vector<std::string> expected;
        for (const std::string& row : rows()) {
            if ((row.find(text) != std::string::npos) != removeMatches) {
                expected.push_back(row);
            }
        }
        {
            ThrottledMessages throttled;
            filter(text, "", removeMatches);
        }
        EXPECT_EQ(rows(), expected);
    }
}

// The context menu that a right click on the list opens, answered by the action named text
// once it is up.
void chooseFromContextMenu(platform::ListView& view, QPoint at, const QString& text)
{
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    });
    Q_EMIT view.customContextMenuRequested(at);
}

TEST_F(ResultList, CtrlCAndTheContextMenuCopyRowsForASpreadsheet)
{
    addRow("13900000000", {"广东省", "深圳市", "中国移动"});
    addRow("13800138000", {"北京市", "北京市"});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Without a selection Ctrl+C leaves the clipboard alone.
    form->LVUsers->setFocus();
    QTest::keyClick(form->LVUsers, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    clickRow(1);
    QTest::keyClick(form->LVUsers, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("13900000000\t广东省\t深圳市\t中国移动\n"));

    // 复制 copies the row under the pointer and selects it.
    chooseFromContextMenu(*form->LVUsers, rowCentre(0), QString::fromUtf8("复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("13800138000\t北京市\t北京市\t\n"));
    EXPECT_EQ(form->LVUsers->selectedRow(), 0);

    chooseFromContextMenu(*form->LVUsers, rowCentre(1), QString::fromUtf8("复制全部"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8("手机\t省\t市\t类型\n13800138000\t北京市\t北京市\t\n"
                                "13900000000\t广东省\t深圳市\t中国移动\n"));
}

TEST_F(ResultList, TheContextMenuOffersItsCommandsInOrder)
{
    addRow("13900000000", {"广东省", "深圳市", "中国移动"});
    QStringList entries;
    QTimer::singleShot(0, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            entries << action->text();
        }
        menu->close();
    });
    Q_EMIT form->LVUsers->customContextMenuRequested(rowCentre(0));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("复制"), QStringLiteral("复制全部"), QStringLiteral("统计"),
                                    QStringLiteral("导出 CSV (UTF-8)"), QStringLiteral("重新查询"),
                                    QStringLiteral("重新查询空白行"), QStringLiteral("撤销")}));
}
