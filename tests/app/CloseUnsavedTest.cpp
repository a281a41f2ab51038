// Closing the real window while the result list holds rows that no export has written since
// they changed: the question, its two answers, and what counts as written.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// Every export helper sets the recorded dialogs' save answers before it triggers the export, so
// the export's save dialog takes that answer instead of waiting for input.
class CloseUnsaved : public testsupport::MainWindowFixture {
protected:
    // Queues one save path in the temp folder, then clicks suiButton14, which writes the CSV
    // export there.
    void exportCsv() const
    {
        testsupport::dialogs().saveAnswers = {tempFolder() + QStringLiteral("oucsv")};
        QTest::mouseClick(form->suiButton14, Qt::LeftButton);
    }
    // The UTF-8 export has no button of its own, so each LVUsers action whose text matches is
    // triggered; each trigger takes the queued path.
    void exportUtf8() const
    {
        testsupport::dialogs().saveAnswers = {tempFolder() + QStringLiteral("utf8.csv")};
        for (QAction* action : form->LVUsers->actions()) {
            if (action->text() == QStringLiteral("导出 CSV (UTF-8)")) {
                action->trigger();
            }
        }
    }
    // Queues an empty path as the save answer; the case table counts this as a cancelled export,
    // which still leaves the rows unwritten.
    void cancelExport() const
    {
        testsupport::dialogs().saveAnswers = {QString()};
        QTest::mouseClick(form->suiButton14, Qt::LeftButton);
    }
    // Each row gets the same province, city and carrier, so cases differ only in the number.
    void addOne(const char* number) const { addRow(number, {"广东", "深圳", "中国移动"}); }

    // How many questions closing asked so far.
    int questions() const
    {
        // Counts questions since the boxes were last cleared. Other box kinds are skipped, and
        // each question must carry the exact text and have an owner window.
        int asked = 0;
        for (const testsupport::RecordedBox& box : testsupport::dialogs().boxes) {
            if (box.kind == testsupport::RecordedBox::Kind::Question) {
                EXPECT_EQ(box.text, fromUtf8("结果尚未导出,确定退出?"));
                EXPECT_TRUE(box.hadOwner);
                ++asked;
            }
        }
        return asked;
    }
};

} // namespace

TEST_F(CloseUnsaved, AsksOnlyWhileRowsAreNotWrittenSinceTheyChanged)
{
    // Each case has its name, the steps that bring the list into that state, and whether closing
    // should then ask.
    const struct {
        const char* what;
        std::function<void()> work;
        bool asks;
    } cases[] = {
        {"an empty list", [] {}, false},
        {"rows never exported", [this] { addOne("13800000001"); }, true},
        {"rows exported as csv",
         [this] {
             addOne("13800000001");
             exportCsv();
         },
         false},
        {"rows exported as UTF-8 csv",
         [this] {
             addOne("13800000001");
             exportUtf8();
         },
         false},
        {"the export cancelled",
         [this] {
             addOne("13800000001");
             cancelExport();
         },
         true},
        {"a row added after the export",
         [this] {
             addOne("13800000001");
             exportCsv();
             addOne("13800000002");
         },
         true},
        {"a row deleted after the export",
         [this] {
             addOne("13800000001");
             addOne("13800000002");
             exportCsv();
             form->LVUsers->selectRow(0);
             // A double click on the selected row deletes it; the list changed, so it must ask
             // again.
             Q_EMIT form->LVUsers->dblClick();
         },
         true},
        {"sorted after the export",
         [this] {
             addOne("13800000001");
             exportCsv();
             // Sorting by column 2 only reorders the rows, so it does not count as a change.
             form->LVUsersColumnClick(2);
         },
         false},
        {"emptied by 清空 after the export",
         [this] {
             addOne("13800000001");
             exportCsv();
             // Once 清空 has emptied the list, nothing is left unwritten.
             QTest::mouseClick(form->suiButton15, Qt::LeftButton);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt for each case, so rows and export state never carry over from the
        // one before.
        TearDown();
        SetUp();
        c.work();
        // Clearing after the work means the count covers only what close asks.
        testsupport::dialogs().boxes.clear();
        // 否, the default: the window stays as it was.
        EXPECT_EQ(form->close(), !c.asks);
        EXPECT_EQ(questions(), c.asks ? 1 : 0);
        EXPECT_EQ(form->isVisible(), c.asks);
        if (c.asks) {
            // Answering yes lets the second close go through; the boxes are not cleared, so the
            // count reaches 2.
            testsupport::dialogs().questionAnswers = {true};
            EXPECT_TRUE(form->close());
            EXPECT_EQ(questions(), 2);
            EXPECT_FALSE(form->isVisible());
        }
    }
}
