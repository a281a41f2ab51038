// The statistics window open while exports read the result list and let messages through, as
// the list changes under them: the window counts again in the middle of an export, and
// nothing that it or the list frees is used afterwards.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "app/stats/TFStats.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <string>

using namespace tarvel;

namespace {

class StatsDuringExport : public testsupport::MainWindowFixture {};

std::string numberAt(int i)
{
    return std::to_string(13800000000LL + i * 7919LL % 100000000LL);
}

} // namespace

TEST_F(StatsDuringExport, ChartsReplacedWhileTheListChangesUnderAnExport)
{
    const char* const provinces[] = {"北京市", "广东省", "浙江省", "四川省", "江苏省"};
    const char* const cities[] = {"甲市", "乙市", "丙市", "丁市", "戊市", "己市", "庚市"};
    // Enough rows that each export lets messages through many times on a fast machine too.
    for (int i = 0; i < 6000; ++i) {
        addRow(numberAt(i % 5000), {provinces[i % 5], cities[i % 7], i % 3 == 0 ? "中国移动" : "中国联通"});
    }
    // Sorted by 省, duplicates removed, the statistics window on its 市 page with the pointer
    // over the chart.
    form->LVUsersColumnClick(1);
    QTest::mouseClick(form->suiButton10, Qt::LeftButton);
    ASSERT_EQ(list().count(), 5000);
    form->showStatistics();
    ASSERT_NE(FStats, nullptr);
    FStats->findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(2);
    auto* chart = FStats->findChild<QChartView*>(QStringLiteral("citiesChart"));
    QTest::mouseMove(chart->viewport(), chart->viewport()->rect().center());

    // Lookups keep answering while the exports run; the pointer moves over the chart.
    bool exporting = false;
    int added = 0;
    int replacedDuringExport = 0;
    const QChart* shown = chart->chart();
    QTimer lookups;
    QObject::connect(&lookups, &QTimer::timeout, [&] {
        addRow(numberAt(5000 + added), {provinces[added % 5], cities[added % 7], "中国移动"});
        ++added;
        if (exporting) {
            // Counted again at once rather than when the window's own timer comes round, so
            // that each export sees its charts replaced however fast the machine writes.
            FStats->showStats();
        }
        QTest::mouseMove(chart->viewport(), chart->viewport()->rect().center() + QPoint(added % 20, added % 10));
        if (chart->chart() != shown) {
            shown = chart->chart();
            replacedDuringExport += exporting ? 1 : 0;
        }
    });
    lookups.start(2);
    const QString csv = tempFolder() + QStringLiteral("out.csv");
    for (int round = 0; round < 2; ++round) {
        testsupport::dialogs().saveAnswers = {csv};
        exporting = true;
        QTest::mouseClick(form->suiButton14, Qt::LeftButton);
        exporting = false;
    }
    lookups.stop();
    EXPECT_GT(replacedDuringExport, 0);
    EXPECT_EQ(testsupport::dialogs().opened.size(), 2u);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GT(file.readAll().count('\n'), 5000);
}
