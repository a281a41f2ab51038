// The statistics window on the real main window: opened from the result list's context menu
// and the title-bar menu as one non-modal window; its counts following rows added, deleted,
// de-duplicated, filtered and cleared while it is open; the cities of a chosen province; its
// table copied, its chart saved as PNG and its counts as CSV, read back; keys.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "app/stats/TFStats.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SkinForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

using Lines = std::vector<std::string>;

class StatsWindow : public testsupport::MainWindowFixture {
protected:
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // The window goes with the main window.
        EXPECT_EQ(FStats, nullptr);
    }

    template <typename T> T* control(const char* name) const
    {
        T* found = FStats->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A table's rows as "name count share", in UTF-8.
    Lines tableLines(const char* name) const
    {
        Lines lines;
        const auto* table = control<QTableWidget>(name);
        for (int row = 0; row < table->rowCount(); ++row) {
            lines.push_back(table->item(row, 0)->text().toStdString() + ' ' +
                            table->item(row, 1)->text().toStdString() + ' ' +
                            table->item(row, 2)->text().toStdString());
        }
        return lines;
    }

    // Waits until the window shows these carriers and provinces.
    void expectCounts(const Lines& types, const Lines& provinces) const
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tableLines("typesTable") == types && tableLines("provincesTable") == provinces; }, 5000));
        EXPECT_EQ(tableLines("typesTable"), types);
        EXPECT_EQ(tableLines("provincesTable"), provinces);
    }

    QPoint rowCentre(int row) const { return form->LVUsers->visualRect(list().index(row, 0)).center(); }

    // Chooses the entry text of the result list's context menu, opened at a row; the entries'
    // texts in their order.
    QStringList chooseFromContextMenu(int row, const QString& text) const
    {
        QStringList entries;
        QTimer::singleShot(0, [text, &entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries << action->text();
                if (action->text() == text) {
                    chosen = action;
                }
            }
            menu->close();
            ASSERT_NE(chosen, nullptr) << "no menu entry " << text.toStdString();
            chosen->trigger();
        });
        Q_EMIT form->LVUsers->customContextMenuRequested(rowCentre(row));
        return entries;
    }

    // Four rows: two carriers of one name, a carrier that begins another's name, a web row's
    // blank city.
    void addFourRows() const
    {
        addRow("13800138000", {"北京市", "北京市", "中国移动"});
        addRow("13900000001", {"广东省", "深圳市", "中国移动"});
        addRow("13900000002", {"广东省", "广州市", "中国联通"});
        addRow("17000000000", {"广东省", " ", "中国联通虚拟运营商"});
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace

TEST_F(StatsWindow, OneWindowFromBothMenusThatFollowsTheRowsWhileOpen)
{
    addFourRows();
    // The context menu offers 统计 right after 复制全部.
    const QStringList entries = chooseFromContextMenu(0, QStringLiteral("统计"));
    EXPECT_EQ(entries.indexOf(QStringLiteral("统计")), entries.indexOf(QStringLiteral("复制全部")) + 1);
    ASSERT_NE(FStats, nullptr);
    TFStats* const window = FStats;
    EXPECT_TRUE(window->isVisible());
    // Not modal: the main window goes on taking input.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(control<QLabel>("total")->text(), QStringLiteral("共 4 行"));
    expectCounts({"中国移动 2 50.0%", "中国联通 1 25.0%", "中国联通虚拟运营商 1 25.0%"},
                 {"广东省 3 75.0%", "北京市 1 25.0%"});

    // A row added by a lookup.
    addRow("13800138001", {"北京市", "北京市", "中国移动"});
    expectCounts({"中国移动 3 60.0%", "中国联通 1 20.0%", "中国联通虚拟运营商 1 20.0%"},
                 {"广东省 3 60.0%", "北京市 2 40.0%"});
    EXPECT_EQ(control<QLabel>("total")->text(), QStringLiteral("共 5 行"));

    // A row deleted by double-click: 17000000000 is the last in number order.
    QTest::mouseDClick(form->LVUsers->viewport(), Qt::LeftButton, {}, rowCentre(4));
    expectCounts({"中国移动 3 75.0%", "中国联通 1 25.0%"}, {"北京市 2 50.0%", "广东省 2 50.0%"});

    // 去重复 takes back the row that repeats a number and its province.
    addRow("13800138000", {"北京市", "北京市", "中国移动"});
    expectCounts({"中国移动 4 80.0%", "中国联通 1 20.0%"}, {"北京市 3 60.0%", "广东省 2 40.0%"});
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    expectCounts({"中国移动 3 75.0%", "中国联通 1 25.0%"}, {"北京市 2 50.0%", "广东省 2 50.0%"});

    // 过滤 removing the rows of 广东省.
    form->suiEdit1->setText(QStringLiteral("广东省"));
    form->suiRadioButton1->setChecked(true);
    QTest::mouseClick(form->suiButton11, Qt::LeftButton);
    expectCounts({"中国移动 2 100.0%"}, {"北京市 2 100.0%"});

    // Esc closes it; rows that change meanwhile are counted when the title-bar menu opens it
    // again, the same window.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    addRow("15000000000", {"", "", ""});
    const QList<QAction*> commands = form->suiForm1->systemMenu()->actions();
    // In the title-bar menu 统计 stands between 停止 and 联网查询.
    EXPECT_EQ(commands.indexOf(form->statsAction), commands.indexOf(form->stopAction) + 1);
    EXPECT_EQ(commands.indexOf(form->webAction), commands.indexOf(form->statsAction) + 1);
    form->statsAction->trigger();
    EXPECT_EQ(FStats, window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tableLines("typesTable"), (Lines{"中国移动 2 66.7%", "未知 1 33.3%"}));

    // 清空 empties the counts.
    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    expectCounts({}, {});
    EXPECT_EQ(control<QLabel>("total")->text(), QStringLiteral("共 0 行"));
    EXPECT_EQ(tableLines("citiesTable"), Lines{});
}

TEST_F(StatsWindow, CitiesOfTheChosenProvinceStayChosenAsRowsArrive)
{
    addFourRows();
    form->showStatistics();
    auto* box = control<QComboBox>("provinceBox");
    // Provinces in the order of their counts; the largest first.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("广东省"));
    EXPECT_EQ(tableLines("citiesTable"), (Lines{"广州市 1 25.0%", "深圳市 1 25.0%", "未知 1 25.0%"}));

    box->setCurrentIndex(1);
    EXPECT_EQ(FStats->chosenProvince(), fromUtf8("北京市"));
    EXPECT_EQ(tableLines("citiesTable"), (Lines{"北京市 1 25.0%"}));
    addRow("13800138001", {"北京市", "北京市", "中国移动"});
    addRow("13800138002", {"北京市", "北京市", "中国移动"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return tableLines("citiesTable") == Lines{"北京市 3 50.0%"}; }, 5000));
    // 北京市 is now the larger province and first in the box, and still the one chosen.
    EXPECT_EQ(box->itemText(0), QStringLiteral("北京市"));
    EXPECT_EQ(FStats->chosenProvince(), fromUtf8("北京市"));

    // Its rows gone, the box chooses the first province again.
    form->suiEdit1->setText(QStringLiteral("北京市"));
    form->suiRadioButton1->setChecked(true);
    QTest::mouseClick(form->suiButton11, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return FStats->chosenProvince() == fromUtf8("广东省"); }, 5000));
    EXPECT_EQ(tableLines("citiesTable"), (Lines{"广州市 1 33.3%", "深圳市 1 33.3%", "未知 1 33.3%"}));
}

TEST_F(StatsWindow, CopiesItsTableAndSavesItsChartAndCounts)
{
    addFourRows();
    form->showStatistics();
    auto* pages = control<QTabWidget>("pages");

    // The table of the page shown, as 复制全部 copies the result list.
    pages->setCurrentIndex(1);
    QTest::mouseClick(control<QPushButton>("copyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("省\t个数\t占比\n广东省\t3\t75.0%\n北京市\t1\t25.0%\n"));

    // The chart of the page shown as a PNG file, through the save dialog.
    const QString png = tempFolder() + QStringLiteral("provinces.png");
    testsupport::dialogs().saveAnswers = {png};
    QTest::mouseClick(control<QPushButton>("saveChartButton"), Qt::LeftButton);
    EXPECT_EQ(testsupport::dialogs().proposedNames, std::vector<QString>{QStringLiteral("统计.png")});
    EXPECT_TRUE(readAll(png).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    const QSize drawn = control<QChartView>("provincesChart")->size() * FStats->devicePixelRatio();
    EXPECT_EQ(picture.size(), drawn);

    // The counts as CSV in GBK: every group, whatever page is shown.
    const QString csv = tempFolder() + QStringLiteral("counts.csv");
    testsupport::dialogs().saveAnswers = {csv};
    QTest::mouseClick(control<QPushButton>("saveCsvButton"), Qt::LeftButton);
    EXPECT_EQ(testsupport::dialogs().proposedNames.back(), QStringLiteral("统计.csv"));
    EXPECT_EQ(readAll(csv).toStdString(), fromUtf8("分组,省,名称,个数,占比\r\n"
                                                   "\"类型\",\"\",\"中国移动\",\"2\",\"50.0\"\r\n"
                                                   "\"类型\",\"\",\"中国联通\",\"1\",\"25.0\"\r\n"
                                                   "\"类型\",\"\",\"中国联通虚拟运营商\",\"1\",\"25.0\"\r\n"
                                                   "\"省\",\"\",\"广东省\",\"3\",\"75.0\"\r\n"
                                                   "\"省\",\"\",\"北京市\",\"1\",\"25.0\"\r\n"
                                                   "\"市\",\"北京市\",\"北京市\",\"1\",\"25.0\"\r\n"
                                                   "\"市\",\"广东省\",\"广州市\",\"1\",\"25.0\"\r\n"
                                                   "\"市\",\"广东省\",\"深圳市\",\"1\",\"25.0\"\r\n"
                                                   "\"市\",\"广东省\",\"未知\",\"1\",\"25.0\"\r\n"));

    // Cancelled, nothing is written; a file that cannot be written is an error naming it.
    QFile::remove(csv);
    testsupport::dialogs().saveAnswers = {QString()};
    QTest::mouseClick(control<QPushButton>("saveCsvButton"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
    const QString nowhere = tempFolder() + QStringLiteral("no such folder/x.png");
    testsupport::dialogs().saveAnswers = {nowhere};
    QTest::mouseClick(control<QPushButton>("saveChartButton"), Qt::LeftButton);
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
    EXPECT_NE(testsupport::dialogs().boxes[0].text.find(platform::gbk::fromUnicode(nowhere)), std::string::npos);
}

TEST_F(StatsWindow, TabVisitsThePageAndTheButtonsAndEnterPressesThem)
{
    addFourRows();
    form->showStatistics();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FStats));
    control<QTabWidget>("pages")->setCurrentIndex(2);
    QTabBar* tabs = control<QTabWidget>("pages")->tabBar();
    tabs->setFocus();
    const std::vector<QWidget*> expected = {
        control<QComboBox>("provinceBox"),     control<QTableWidget>("citiesTable"),
        control<QPushButton>("copyButton"),    control<QPushButton>("saveChartButton"),
        control<QPushButton>("saveCsvButton"), tabs};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Enter on 复制 copies the cities' table.
    control<QPushButton>("copyButton")->setFocus();
    QTest::keyClick(control<QPushButton>("copyButton"), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("市\t个数\t占比\n广州市\t1\t25.0%\n深圳市\t1\t25.0%\n未知\t1\t25.0%\n"));
}
