// "清空" while the batch pump is running: both lists empty at once, lookups in flight may
// still add rows, and the next tick finds no input line and switches the pump off.
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "app/ThQueryHq.h"
#include "platform/events/Timer.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <string>

using namespace tarvel;

namespace {

class ClearDuringBatch : public testsupport::MainWindowFixture {
protected:
    ClearDuringBatch() { useOwnProgramFolder(); }
};

} // namespace

TEST_F(ClearDuringBatch, EmptiesBothListsAndTheNextTickSwitchesThePumpOff)
{
    makeDatabase("create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                 "insert into TMobile values(1300000, 1999999, 'p', 'c', 't');");
    std::string lines;
    for (int i = 0; i < 120; ++i) {
        lines += std::to_string(13800000000LL + i) + "\n";
    }
    form->Memo1->setLines(lines);

    QTest::mouseClick(form->suiButton1, Qt::LeftButton);
    ASSERT_TRUE(form->Timer1->enabled());
    ASSERT_EQ(form->Memo1->lineCount(), 69);
    const int started = app::ThQueryHq::startedCount(app::QueryMode::Local);

    QTest::mouseClick(form->suiButton15, Qt::LeftButton);
    EXPECT_EQ(form->LVUsers->items()->count(), 0);
    EXPECT_EQ(form->Memo1->lineCount(), 0);
    EXPECT_TRUE(form->Timer1->enabled());
    EXPECT_EQ(form->ProcessedCount, 51);

    Q_EMIT form->Timer1->timeout();
    EXPECT_FALSE(form->Timer1->enabled());
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Local), started);
    EXPECT_EQ(form->ProcessedCount, 51);

    // Lookups already dispatched still answer into the emptied list.
    ASSERT_TRUE(workersDone(10000));
    QCoreApplication::processEvents();
    EXPECT_LE(form->LVUsers->items()->count(), 51);
    EXPECT_EQ(form->Memo1->lineCount(), 0);

    form->Timer2->setEnabled(false);
}
