// The "剪贴板" button on the real main window: the scratch file next to the executable, the
// numbers that arrive in the input list, and a second import while a scan holds the file.
#include "ImportWindow.h"

#include "import/ClipboardImport.h"
#include "platform/events/Synchronizer.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/StatusPanels.h"
#include "support/RecordingDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

class ClipboardImport : public importtest::ImportWindow {
protected:
    void SetUp() override
    {
        ImportWindow::SetUp();
        scratch = QFile::encodeName(platform::applicationFolder() + QStringLiteral("ClipboardTel.htm")).toStdString();
        std::remove(scratch.c_str());
    }
    void press() { QTest::mouseClick(form->suiButton2, Qt::LeftButton); }
    static void setClipboard(const char* utf8) { QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8)); }

    std::string scratch;
};

} // namespace

TEST_F(ClipboardImport, TheNumbersInTheTextArriveInOrder)
{
    EXPECT_EQ(import::clipboardScratchFile(), scratch);
    setClipboard("请联系 王经理 13812345678, 15987654321 或来电 (工作日)");
    press();
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(lines(), initialPlus({"13812345678", "15987654321"}));
    EXPECT_EQ(form->StatusBar1->panelText(1), fromUtf8("完成!"));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(ClipboardImport, PressingTwiceAddsTheNumbersTwice)
{
    setClipboard("a 13812345678, 15987654321 b");
    press();
    ASSERT_TRUE(workersDone());
    press();
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(lines(), initialPlus({"13812345678", "15987654321", "13812345678", "15987654321"}));
}

TEST_F(ClipboardImport, TwoPressesBeforeTheFirstScanBothAddTheirNumbers)
{
    // Both extractors hand over their steps before either runs: the second scan runs nested in
    // the first one's first pass, and both read the file at once.
    setClipboard("a 13812345678, 15987654321 b");
    form->suiButton2->click();
    form->suiButton2->click();
    QThread::msleep(500);
    int deepest = 0;
    QTimer depthWatch;
    QObject::connect(&depthWatch, &QTimer::timeout,
                     [&] { deepest = std::max(deepest, platform::Synchronizer::instance().depth()); });
    depthWatch.start(0);
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(lines(), initialPlus({"13812345678", "15987654321", "13812345678", "15987654321"}));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(ClipboardImport, TheScratchFileHoldsExactlyTheTextsGbkBytes)
{
    // Line ends stay as they are; a character GBK lacks becomes "?"; no BOM, no final zero.
    setClipboard("号码:13812345678\r\n第二行\n末行\r€😀");
    press();
    ASSERT_TRUE(workersDone());
    const QByteArray expected("\xBA\xC5\xC2\xEB:13812345678\r\n\xB5\xDA\xB6\xFE\xD0\xD0\n\xC4\xA9\xD0\xD0\r\x80?");
    EXPECT_EQ(importtest::readBytes(scratch), expected);
    EXPECT_EQ(lines(), initialPlus({"13812345678"}));
}

TEST_F(ClipboardImport, AnEmptyClipboardLeavesAnEmptyFile)
{
    importtest::writeBytes(scratch, "13812345678 from an earlier import");
    QGuiApplication::clipboard()->clear();
    press();
    ASSERT_TRUE(workersDone());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(scratch)));
    EXPECT_EQ(importtest::readBytes(scratch), QByteArray());
    EXPECT_EQ(lines(), initialLines);
    EXPECT_EQ(form->StatusBar1->panelText(1), fromUtf8("完成!"));
}

TEST_F(ClipboardImport, ASecondImportDuringAScanFailsAndTheScanGoesOn)
{
    std::string first = "start 13812345678 ";
    first += std::string(3000, 'x');
    first += " 15987654321 end";
    QGuiApplication::clipboard()->setText(QString::fromStdString(first));

    bool pressed = false;
    QByteArray fileAfterSecondPress;
    QTimer duringScan;
    QObject::connect(&duringScan, &QTimer::timeout, [&] {
        if (pressed || form->StatusBar1->panelText(1).rfind(fromUtf8("提取..."), 0) != 0) {
            return;
        }
        pressed = true;
        setClipboard("second 18612345678");
        press();
        fileAfterSecondPress = importtest::readBytes(scratch);
    });
    duringScan.start(0);
    press();
    ASSERT_TRUE(workersDone());
    ASSERT_TRUE(pressed);

    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    const testsupport::RecordedBox& box = testsupport::dialogs().boxes[0];
    EXPECT_EQ(box.kind, testsupport::RecordedBox::Kind::Exception);
    EXPECT_EQ(box.text, "Cannot create file \"" + scratch + "\". The file is in use.");
    EXPECT_EQ(fileAfterSecondPress, QByteArray::fromStdString(first));
    // No second extractor: the first scan's numbers arrive once, the second text's never.
    EXPECT_EQ(lines(), initialPlus({"13812345678", "15987654321"}));
    EXPECT_EQ(form->StatusBar1->panelText(1), fromUtf8("完成!"));

    // Once the scan has closed the file, the next import works again.
    duringScan.stop();
    press();
    ASSERT_TRUE(workersDone());
    EXPECT_EQ(importtest::readBytes(scratch), QByteArray("second 18612345678"));
    EXPECT_EQ(lines(), initialPlus({"13812345678", "15987654321", "18612345678"}));
}

TEST_F(ClipboardImport, AFailedWriteIsShownAndStartsNoExtractor)
{
    // The scratch file name leads to a device that takes no bytes.
    ASSERT_EQ(symlink("/dev/full", scratch.c_str()), 0);
    setClipboard("13812345678");
    press();
    EXPECT_TRUE(workersDone());
    std::remove(scratch.c_str());
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
    EXPECT_EQ(testsupport::dialogs().boxes[0].text.rfind("Cannot write file \"" + scratch + "\". ", 0), 0u);
    EXPECT_EQ(lines(), initialLines);
    EXPECT_EQ(form->StatusBar1->panelText(1), "");
}
