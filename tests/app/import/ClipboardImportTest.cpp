// The "剪贴板" button on the real main window: the scratch file next to the executable, the
// numbers that arrive in the input list, and a second import while a scan holds the file.
#include "ImportWindow.h"

#include "app/import/ClipboardImport.h"
#include "platform/events/Synchronizer.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/StatusPanels.h"
#include "support/RecordingDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

class ClipboardImport : public importtest::ImportWindow {
protected:
    void SetUp() override
    {
        ImportWindow::SetUp();
        // The path is built in the application folder and turned into local 8-bit bytes by
        // QFile::encodeName, so it can be compared byte for byte with what
        // import::clipboardScratchFile() returns, as the first test does.
        scratch = QFile::encodeName(platform::applicationFolder() + QStringLiteral("ClipboardTel.htm")).toStdString();
        // std::remove fails quietly when there is no file; removing it here keeps a file left by
        // an earlier test from being taken for this test's output.
        std::remove(scratch.c_str());
    }
    // A real mouse click goes through the button's mouse handling as a user's press does; the test
    // with two quick presses uses click() instead.
    void press() { QTest::mouseClick(form->suiButton2, Qt::LeftButton); }
    // The literals in this file are UTF-8, so they are decoded with fromUtf8 before they reach the
    // clipboard.
    static void setClipboard(const char* utf8) { QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8)); }

    std::string scratch;
};

// Files this process writes may not grow past limit bytes while it lives; a write past it
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the lowered limit returns EFBIG instead of ending
    // the test process; only the soft limit rlim_cur is lowered, so the saved pair can be set back
    // as it was.
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit()
    {
        // The limit is raised again before the old handler returns, so while the default action of
        // SIGXFSZ is back, the test's small limit is already gone.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Copying is deleted, so the saved limit and handler are restored by exactly one destructor.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// Keeps a test that opens a FIFO without O_NONBLOCK from hanging for good: unless released
// first, it opens both ends of the FIFO after a while, so a blocked open returns and the
// test goes on to fail on what it finds.
class FifoRescue {
public:
    // The thread starts in the initializer list; m_thread is declared last, so the path, mutex,
    // condition and descriptors are already built when run() begins.
    explicit FifoRescue(std::string path)
        : m_path(std::move(path))
        , m_thread([this] { run(); })
    {
    }
    ~FifoRescue()
    {
        // release() joins the thread before m_fds is read, so the thread no longer writes the
        // descriptors while they are closed.
        release();
        for (const int fd : m_fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    void release()
    {
        {
            // The flag is set under the mutex, so the predicate of wait_for cannot miss it between
            // its check and its wait; after the first join the thread is no longer joinable, so a
            // second call only sets the flag again.
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        // With a predicate, wait_for returns true as soon as release() has set the flag and false
        // only after the full ten seconds; spurious wake-ups are absorbed by the predicate.
        if (m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; })) {
            return;
        }
        // The read end is opened first, so the non-blocking open of the write end finds a reader;
        // with both ends open, a blocked open of either end elsewhere returns, and the descriptors
        // stay open until the destructor.
        m_fds[0] = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        m_fds[1] = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
    }

    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
};

mode_t permissions(const std::string& path)
{
    struct stat info {};
    // lstat reports a link itself rather than its target; the mask 07777 keeps the permission,
    // set-id and sticky bits, and 0 stands for a name that cannot be stat'ed.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST_F(ClipboardImport, TheNumbersInTheTextArriveInOrder)
{
    EXPECT_EQ(import::clipboardScratchFile(), scratch);
    // The text mixes Chinese words, spaces, a comma and brackets around two 11-digit numbers; only
    // the two numbers are expected, in the order they appear.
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
    // click() emits the signal at once without mouse events, so both presses happen before the
    // event loop can run the first scan.
    form->suiButton2->click();
    form->suiButton2->click();
    // The GUI thread sleeps without serving events, so nothing queued by the two clicks runs
    // before the loop is entered below.
    QThread::msleep(500);
    int deepest = 0;
    // A zero-interval timer fires on each pass of the event loop, so deepest keeps the largest
    // Synchronizer depth seen until the workers are done.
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
    // The bytes are written as hexadecimal escapes so the comparison does not depend on the
    // encoding of this source file.
    const QByteArray expected("\xBA\xC5\xC2\xEB:13812345678\r\n\xB5\xDA\xB6\xFE\xD0\xD0\n\xC4\xA9\xD0\xD0\r\x80?");
    EXPECT_EQ(importtest::readBytes(scratch), expected);
    EXPECT_EQ(lines(), initialPlus({"13812345678"}));
}

TEST_F(ClipboardImport, AnEmptyClipboardLeavesAnEmptyFile)
{
    // The file first holds a number from an earlier import, so an empty file afterwards shows it
    // was truncated, and the unchanged list shows its old number was not read again.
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
    // The 3000 filler characters put distance between the two numbers, so the first scan is still
    // going, with its status shown, when the timer fires.
    first += std::string(3000, 'x');
    first += " 15987654321 end";
    QGuiApplication::clipboard()->setText(QString::fromStdString(first));

    bool pressed = false;
    QByteArray fileAfterSecondPress;
    QTimer duringScan;
    QObject::connect(&duringScan, &QTimer::timeout, [&] {
        // rfind with position 0 tests for a prefix: the timer waits until the panel text starts
        // with "提取...", then presses once.
        if (pressed || form->StatusBar1->panelText(1).rfind(fromUtf8("提取..."), 0) != 0) {
            return;
        }
        pressed = true;
        setClipboard("second 18612345678");
        press();
        // Read right after the refused press: the file must still hold the first text unchanged.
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
    // The first text is ASCII only, so its GBK bytes are the same as its std::string bytes.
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
    // The file may hold 4 bytes, the text has 11: the write fails as on a full disk.
    setClipboard("13812345678");
    {
        // The limit lives only for the press inside this block, so the removal and the reads below
        // are not limited.
        FileSizeLimit limit(4);
        press();
    }
    // EXPECT rather than ASSERT, so the partly written file is still removed below whatever
    // workersDone() returns.
    EXPECT_TRUE(workersDone());
    std::remove(scratch.c_str());
    ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
    EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
    // The box text must start with the path and "Cannot write file"; the system's reason after it
    // is not checked.
    EXPECT_EQ(testsupport::dialogs().boxes[0].text.rfind("Cannot write file \"" + scratch + "\". ", 0), 0u);
    EXPECT_EQ(lines(), initialLines);
    // An empty panel: no extractor started, so no status was written.
    EXPECT_EQ(form->StatusBar1->panelText(1), "");
}

TEST_F(ClipboardImport, TheScratchFileIsMadeForItsUserAlone)
{
    // A new file, and one an older import left readable to others.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        std::remove(scratch.c_str());
        if (existing) {
            importtest::writeBytes(scratch, "an older text 13800000000");
            // chmod 0644 leaves the older file readable to group and others; the import must bring
            // it down to 0600 rather than keep the mode it finds.
            ASSERT_EQ(::chmod(scratch.c_str(), 0644), 0);
        }
        setClipboard("13812345678");
        press();
        ASSERT_TRUE(workersDone());
        EXPECT_EQ(permissions(scratch), 0600u);
        EXPECT_EQ(importtest::readBytes(scratch), QByteArray("13812345678"));
    }
    EXPECT_EQ(lines(), initialPlus({"13812345678", "13812345678"}));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(ClipboardImport, ALinkOrAFifoUnderTheScratchNameIsRefusedAndTheWindowGoesOn)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string target = QFile::encodeName(elsewhere.filePath(QStringLiteral("target.txt"))).toStdString();
    const std::string missing = QFile::encodeName(elsewhere.filePath(QStringLiteral("missing.txt"))).toStdString();
    const std::string linkRefused = "Cannot create file \"" + scratch + "\". The name is a symbolic link.";
    const std::string fifoRefused = "Cannot create file \"" + scratch + "\". The name is not a regular file.";
    enum class Kind { LinkToFile, DanglingLink, Fifo, FifoWithReader };
    const struct {
        const char* name;
        Kind kind;
        std::string message;
    } cases[] = {
        {"a link to a file of the user's", Kind::LinkToFile, linkRefused},
        {"a link to a name that does not exist", Kind::DanglingLink, linkRefused},
        {"a FIFO nobody reads", Kind::Fifo, fifoRefused},
        {"a FIFO somebody reads", Kind::FifoWithReader, fifoRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names are removed each round, so each case builds its own entry, and missing.txt
        // can only exist afterwards if the import created it through the dangling link.
        std::remove(scratch.c_str());
        std::remove(missing.c_str());
        // The target is rewritten each round, so a write through the link would show as changed
        // text.
        importtest::writeBytes(target, "the target's own text");
        testsupport::dialogs().boxes.clear();
        const std::vector<std::string> before = lines();
        int reader = -1;
        switch (c.kind) {
        case Kind::LinkToFile:
            ASSERT_EQ(::symlink(target.c_str(), scratch.c_str()), 0);
            break;
        case Kind::DanglingLink:
            ASSERT_EQ(::symlink(missing.c_str(), scratch.c_str()), 0);
            break;
        case Kind::Fifo:
        case Kind::FifoWithReader:
            ASSERT_EQ(::mkfifo(scratch.c_str(), 0600), 0);
            if (c.kind == Kind::FifoWithReader) {
                // O_NONBLOCK lets the read end open without a writer; with a reader present a
                // write into the FIFO would succeed and show up in the read below.
                reader = ::open(scratch.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            }
            break;
        }

        setClipboard("13812345678");
        {
            // Built before the press: if the import's open of the FIFO blocks, the rescue's ends
            // let it return after ten seconds.
            FifoRescue rescue(scratch);
            press();
            EXPECT_TRUE(workersDone());
            rescue.release();
        }

        ASSERT_EQ(testsupport::dialogs().boxes.size(), 1u);
        EXPECT_EQ(testsupport::dialogs().boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
        EXPECT_EQ(testsupport::dialogs().boxes[0].text, c.message);
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(importtest::readBytes(target), QByteArray("the target's own text"));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
        if (reader >= 0) {
            char byte = 0;
            // On a FIFO, read returning 0 means no bytes and no writer; a byte here would be the
            // clipboard text.
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "the text went into the FIFO";
            ::close(reader);
        }

        // Once the name is free again the window imports as before.
        std::remove(scratch.c_str());
        press();
        ASSERT_TRUE(workersDone());
        EXPECT_EQ(lines(), [&] {
            std::vector<std::string> after = before;
            after.push_back("13812345678");
            return after;
        }());
        // After the name is freed, the file made anew must again be 0600.
        EXPECT_EQ(permissions(scratch), 0600u);
    }
}
