// Undo of the result list's deleting commands on the real window: each command's rows put
// back where they were by Ctrl+Z and by 撤销 in the list's context menu, the last ten
// commands, the order kept when the list was sorted or filled meanwhile, and the status bar's
// report of what each removed and each undo restored.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/StatusPanels.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;
using platform::gbk::toUtf8;

namespace {

using Rows = std::vector<std::string>;

class ListUndo : public testsupport::MainWindowFixture {
protected:
    // Every row as "number|province|city|type", in UTF-8.
    Rows rows() const
    {
        Rows out;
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

    // Six rows, two of them repeating a number and its province.
    void addSixRows() const
    {
        addRow("13800000005", {"广东", "深圳", "中国移动"});
        addRow("13800000001", {"浙江", "杭州", "中国联通"});
        addRow("13800000009", {"北京", "北京", "中国移动"});
        addRow("13800000005", {"广东", "广州", "中国移动"});
        addRow("13800000003", {"广东", "深圳", "中国电信"});
        addRow("13800000001", {"浙江", "宁波", "中国联通"});
    }

    void clickHeader(int column) const
    {
        QHeaderView* header = form->LVUsers->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    void filter(const char* first, bool removeMatches) const
    {
        form->suiEdit1->setText(QString::fromUtf8(first));
        form->suiEdit2->clear();
        (removeMatches ? form->suiRadioButton1 : form->suiRadioButton2)->setChecked(true);
        QTest::mouseClick(form->suiButton11, Qt::LeftButton);
    }

    void deleteRow(int row) const
    {
        const QPoint at = form->LVUsers->visualRect(list().index(row, 0)).center();
        QTest::mouseDClick(form->LVUsers->viewport(), Qt::LeftButton, {}, at);
    }

    // Ctrl+Z with the focus on the result lis
    void pressUndo() const
    {
        form->activateWindow();
        form->LVUsers->setFocus();
        QTest::keyClick(form->LVUsers, Qt::Key_Z, Qt::ControlModifier);
    }

    std::string report() const { return toUtf8(form->StatusBar1->panelText(1)); }

    QAction* undoAction() const { return form->LVUsers->findChild<QAction*>(QStringLiteral("undoAction")); }
};

} // namespace

TEST_F(ListUndo, EachDeletingCommandIsUndoneWithItsRowsWhereTheyWere)
{
    const struct {
        const char* what;
        std::function<void()> command;
        int removed;
    } cases[] = {
        {"double-click", [this] { deleteRow(2); }, 1},
        {"清空", [this] { QTest::mouseClick(form->suiButton15, Qt::LeftButton); }, 6},
        {"去重复", [this] { QTest::mouseClick(form->suiButton10, Qt::LeftButton); }, 2},
        {"过滤 去除", [this] { filter("广东", true); }, 3},
        {"过滤 保留 matching nothing", [this] { filter("火星", false); }, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list().clear();
        addSixRows();
        // Sorted by 省, as the report was.
        clickHeader(1);
        const Rows before = rows();
        form->StatusBar1->setPanelText(0, fromUtf8("处理个数:6"));

        c.command();
        EXPECT_EQ(list().count(), 6 - c.removed);
        EXPECT_EQ(report(), "已删除 " + std::to_string(c.removed) + " 行 (Ctrl+Z 撤销)");
        pressUndo();
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(list().inOrder());
        EXPECT_EQ(report(), "已恢复 " + std::to_string(c.removed) + " 行");
        // The pump's panel is left alone.
        EXPECT_EQ(form->StatusBar1->panelText(0), fromUtf8("处理个数:6"));
    }
}

TEST_F(ListUndo, TheLastTenCommandsAreUndoneLastFirst)
{
    for (int i = 0; i < 12; ++i) {
        addRow("1380000" + std::to_string(1000 + i), {"广东", "深圳", "中国移动"});
    }
    const Rows all = rows();
    // Eleven deletions of the top row: the first of them is beyond the ten kep
    for (int i = 0; i < 11; ++i) {
        deleteRow(0);
    }
    ASSERT_EQ(list().count(), 1);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(undoAction()->isEnabled()) << i;
        pressUndo();
        EXPECT_EQ(rows(), Rows(all.begin() + 10 - i, all.end())) << i;
    }
    EXPECT_FALSE(undoAction()->isEnabled());
    pressUndo();
    EXPECT_EQ(rows(), Rows(all.begin() + 1, all.end()));
}

TEST_F(ListUndo, RowsPutBackKeepTheListInOrderAfterASortOrNewRows)
{
    addSixRows();
    clickHeader(1);
    filter("广东", true);
    // Sorted by 手机 since, and a lookup answered meanwhile.
    clickHeader(0);
    addRow("13800000004", {"上海", "上海", "中国移动"});
    pressUndo();
    EXPECT_EQ(rows(), (Rows{"13800000001|浙江|杭州|中国联通", "13800000001|浙江|宁波|中国联通",
                            "13800000003|广东|深圳|中国电信", "13800000004|上海|上海|中国移动",
                            "13800000005|广东|深圳|中国移动", "13800000005|广东|广州|中国移动",
                            "13800000009|北京|北京|中国移动"}));
    EXPECT_TRUE(list().inOrder());
    // A row arriving after the undo sorts in by number.
    addRow("13800000002", {"上海", "上海", "中国移动"});
    EXPECT_EQ(toUtf8(list().caption(1)), "13800000001");
    EXPECT_EQ(toUtf8(list().caption(2)), "13800000002");
}

TEST_F(ListUndo, AFilterOverManyPassesIsPutBackWholeWhileRowsArrive)
{
    // Messages pass after every row here, so each row the filter deletes is a pass of its own,
    // and lookups answer during them.
    for (int i = 0; i < 3000; ++i) {
        addRow(std::to_string(13800000000LL + (i * 7919) % 100000), {i % 3 == 0 ? "广东" : "浙江", "某市", "中国移动"});
    }
    clickHeader(1);
    const Rows before = rows();
    int arrived = 0;
    QTimer lookups;
    QObject::connect(&lookups, &QTimer::timeout, [&] {
        if (arrived < 20) {
            addRow(std::to_string(13900000000LL + arrived), {"上海", "上海", "中国移动"});
            ++arrived;
        }
    });
    lookups.start(0);
    // Keeping what matches nothing: the rows that arrive meanwhile go too, once the filter
    // reaches them.
    filter("火星", false);
    lookups.stop();
    ASSERT_GT(arrived, 0);
    const int left = list().count();
    pressUndo();
    ASSERT_EQ(list().count(), 3000 + arrived);
    EXPECT_EQ(report(), "已恢复 " + std::to_string(3000 + arrived - left) + " 行");
    EXPECT_TRUE(list().inOrder());
    // Without the lookups' rows, the list is what it was.
    Rows without = rows();
    std::erase_if(without, [](const std::string& row) { return row.find("|上海|") != std::string::npos; });
    EXPECT_EQ(without, before);
}

TEST_F(ListUndo, TheContextMenuOffersUndoAndATextFieldKeepsItsCtrlZ)
{
    addSixRows();
    QStringList entries;
    bool enabled = true;
    const auto openMenu = [&](bool choose) {
        QTimer::singleShot(0, [&, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            entries.clear();
            QAction* undo = nullptr;
            for (QAction* action : menu->actions()) {
                entries << action->text();
                if (action->text() == QStringLiteral("撤销")) {
                    undo = action;
                }
            }
            menu->close();
            ASSERT_NE(undo, nullptr);
            enabled = undo->isEnabled();
            if (choose) {
                undo->trigger();
            }
        });
        Q_EMIT form->LVUsers->customContextMenuRequested(QPoint(5, 5));
    };
    openMenu(false);
    EXPECT_TRUE(entries.contains(QStringLiteral("撤销")));
    EXPECT_FALSE(enabled);

    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    ASSERT_EQ(list().count(), 4);
    // Ctrl+Z in a filter text undoes its typing, not the list's command.
    form->activateWindow();
    form->suiEdit1->setFocus();
    QTest::keyClicks(form->suiEdit1, QStringLiteral("abc"));
    QTest::keyClick(form->suiEdit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list().count(), 4);

    openMenu(true);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(list().count(), 6);
}
