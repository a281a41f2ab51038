// Numbers from files named on the command line or dropped on the input list: read straight
// from each file by the clipboard import's rule, a file that cannot be read named afterwards.
#include "ImportWindow.h"

#include "app/import/ClipboardImport.h"
#include "app/import/FileImport.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/StatusPanels.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

using namespace tarvel;

namespace {

class FileImport : public importtest::ImportWindow {
protected:
    QString file(const QString& name, const std::string& bytes)
    {
        QString path = m_dir.filePath(name);
        // encodeName turns the path into the local 8-bit bytes the file functions take, which
        // names such as 客户.txt and søren.txt need.
        importtest::writeBytes(QFile::encodeName(path).toStdString(), bytes);
        return path;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileImport, EveryReadableFileAddsItsNumbersInOrderAndTheOthersAreNamed)
{
    const QString gbk = file(QStringLiteral("客户.txt"),
                             platform::gbk::fromUtf8("张三 138-1234-5678? 13812345678，李四 15987654321\n"));
    const QString utf8 = file(QStringLiteral("søren.txt"), "王五 13700000001\r\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    QDir().mkdir(path(QStringLiteral("folder")));
    // The unreadable names sit between the readable files, so søren.txt coming after missing.txt
    // shows that a failure does not end the list.
    const QStringList paths{gbk, path(QStringLiteral("missing.txt")), utf8, path(QStringLiteral("fifo")),
                            path(QStringLiteral("folder"))};

    const QString scratch = QFile::decodeName(QByteArray::fromStdString(import::clipboardScratchFile()));
    // Recorded before the import, so the checks at the end show that the scratch file neither
    // appeared, vanished nor changed.
    const QByteArray scratchBefore = importtest::readBytes(import::clipboardScratchFile());
    const bool scratchExisted = QFile::exists(scratch);
    std::string message;
    // The error arrives once the whole list is handled: the numbers of søren.txt, which comes
    // after a missing file, are already in the list.
    try {
        import::importFiles(*form->Memo1, *form->StatusBar1, paths);
    } catch (const platform::Error& error) {
        message = platform::gbk::toUtf8(error.what());
    }
    EXPECT_EQ(lines(), initialPlus({"13812345678", "13812345678", "15987654321", "13700000001"}));
    for (const char* refused : {"missing.txt", "fifo", "folder"}) {
        EXPECT_NE(message.find(refused), std::string::npos) << message;
    }
    // A file that was read must not be named in the message.
    EXPECT_EQ(message.find("søren"), std::string::npos) << message;
    // The clipboard's scratch file has nothing to do with it.
    EXPECT_EQ(QFile::exists(scratch), scratchExisted);
    EXPECT_EQ(importtest::readBytes(import::clipboardScratchFile()), scratchBefore);
}

TEST_F(FileImport, FilesDroppedOnTheInputListAddTheirNumbers)
{
    const QString one = file(QStringLiteral("one.txt"), "13800138000 and 13900139000");
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(one)});
    // The events go to the viewport, the widget inside the scroll area that receives drags and
    // drops.
    QWidget* target = form->Memo1->viewport();
    const QPoint at = target->rect().center();

    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent whether or not the enter was accepted, so the acceptance is checked on its
    // own.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(lines(), initialPlus({"13800138000", "13900139000"}));
    delete mime;
}

TEST_F(FileImport, StoppingAReadKeepsTheNumbersReadSoFarAndSaysSo)
{
    // Numbers enough that the read is stopped long before its end.
    constexpr int kNumbers = 100000;
    std::string text;
    std::vector<std::string> numbers;
    for (int i = 0; i < kNumbers; ++i) {
        // Each number is "138" followed by 10000000+i: i=0 gives 13810000000 and i=99999 gives
        // 13810099999, all 11 digits and all different.
        numbers.push_back("138" + std::to_string(10000000 + i));
        text += numbers.back() + "\n";
    }
    const QString large = file(QStringLiteral("large.txt"), text);
    const QString after = file(QStringLiteral("after.txt"), "13900139000\n");

    const struct {
        const char* how;
        std::function<void(TFMain&)> stop;
    } cases[] = {
        {"Esc", [](TFMain& window) { QTest::keyClick(window.Memo1, Qt::Key_Escape); }},
        {"停止", [](TFMain& window) { window.stopAction->trigger(); }},
    };
    // Esc is the window's shortcut: the window has the keyboard.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        form->Memo1->setLines("");
        const std::size_t before = lines().size();
        const int blocksBefore = form->Memo1->document()->blockCount();
        bool stopped = false;
        QTimer duringRead;
        QObject::connect(&duringRead, &QTimer::timeout, [&] {
            // The stop comes once more than 200 new lines have appeared, well inside the 100000.
            if (!stopped && form->Memo1->document()->blockCount() > blocksBefore + 200) {
                stopped = true;
                c.stop(*form);
            }
        });
        duringRead.start(0);
        import::importFiles(*form->Memo1, *form->StatusBar1, {large, after});
        duringRead.stop();
        ASSERT_TRUE(stopped);
        EXPECT_FALSE(import::readingFiles());

        // The numbers read stay, in order; the rest of the file and the files after it are not read.
        std::vector<std::string> added = lines();
        // The lines from before the import are dropped, so added holds only what this read
        // brought.
        added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_GT(added.size(), 200u);
        ASSERT_LT(added.size(), numbers.size());
        // std::equal compares added with the first added.size() numbers, so what stays is an
        // in-order start of the file.
        EXPECT_TRUE(std::equal(added.begin(), added.end(), numbers.begin()));
        // The count in the panel must equal the number of lines actually added.
        EXPECT_EQ(form->StatusBar1->panelText(1), platform::gbk::fromUtf8("已停止: 添加 ") +
                                                      std::to_string(added.size()) +
                                                      platform::gbk::fromUtf8(" 个号码"));
    }

    // The next read is not stopped by the last one's request.
    form->Memo1->setLines("");
    import::importFiles(*form->Memo1, *form->StatusBar1, {after});
    EXPECT_EQ(lines().back(), "13900139000");
    EXPECT_EQ(form->StatusBar1->panelText(1), platform::gbk::fromUtf8("完成! 添加 1 个号码,来自 1 个文件"));
}
