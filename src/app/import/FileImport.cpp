// Each file is opened without waiting on a FIFO and refused unless regular, and told by its
// bytes: a workbook's cells and a document's paragraphs are read part by part, a text file in
// blocks, all through the bounded stream walk, so a file of any size costs the memory of the
// numbers it holds.
#include "FileImport.h"

#include "ScanToWindow.h"

#include "core/extract/FileText.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QObject>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::import {
namespace {

// The clipboard import's lengths: numbers of 11 digits, counted from the first digit other than "0".
constexpr std::int32_t kMinDigits = 11;
constexpr std::int32_t kMaxDigits = 12;

// The reading under way: whether there is one, and whether the user asked it to stop.
struct Reading {
    bool underWay = false;
    bool stopRequested = false;
};

Reading& reading()
{
    static Reading state;
    return state;
}

// The reason a file cannot be scanned, or empty when it was.
QString scanFile(const QString& path, ScanToWindow& scan)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return QObject::tr("not a regular file");
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    const auto size = static_cast<std::int64_t>(info.st_size);
    try {
        // A workbook's or a document's numbers are held until it has been read through: one
        // refused half way adds none.
        scan.begin({size, [] { return std::int64_t{0}; }}, true);
        const core::FileText file = core::openFileText(fd, {}, [&scan] { scan.pace(); });
        if (file.text != nullptr) {
            core::CellText* const text = file.text.get();
            scan.begin({size, [text] { return static_cast<std::int64_t>(text->archivePosition()); }},
                       file.mayRefuseHalfWay());
            scan.scan([text](char* buffer, std::size_t capacity) { return text->read(buffer, capacity); });
            scan.commit();
        } else {
            scan.begin({size, {}});
            scan.scan(core::DigitRunScanner::readerOf(stream, size));
        }
    } catch (const core::WorkbookError& error) {
        scan.discard();
        std::fclose(stream);
        return QString::fromStdString(error.what());
    } catch (const ScanToWindow::Stopped&) {
        // The user ended the reading, the file was not refused: what was read of a workbook
        // or document stays as well.
        scan.commit();
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return {};
}

QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

class DropFilter : public QObject {
public:
    DropFilter(platform::LineMemo& memo, platform::StatusPanels& statusBar)
        : QObject(&memo)
        , m_memo(memo)
        , m_statusBar(statusBar)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!localFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = localFiles(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                importFiles(m_memo, m_statusBar, files);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    platform::LineMemo& m_memo;
    platform::StatusPanels& m_statusBar;
};

} // namespace

void importFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar, const QStringList& paths)
{
    if (paths.isEmpty()) {
        return;
    }
    // A reading started from a pass of another (files dropped while files are read) is one of
    // its own; the one before goes on afterwards, its stop request as it was.
    const Reading before = reading();
    reading() = {true, false};
    struct Restore {
        Reading state;
        ~Restore() { reading() = state; }
    } const restore{before};
    ScanToWindow scan(&memo, &statusBar, kMinDigits, kMaxDigits, [] { return reading().stopRequested; });
    QStringList refused;
    int read = 0;
    bool stopped = false;
    for (const QString& path : paths) {
        try {
            const QString reason = scanFile(path, scan);
            if (reason.isEmpty()) {
                ++read;
            } else {
                refused.append(QStringLiteral("%1: %2").arg(path, reason));
            }
        } catch (const ScanToWindow::Stopped&) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        scan.showText(platform::gbk::fromUtf8("已停止: 添加 ") + std::to_string(scan.added()) +
                      platform::gbk::fromUtf8(" 个号码"));
    } else {
        scan.showText(platform::gbk::fromUtf8("完成! 添加 ") + std::to_string(scan.added()) +
                      platform::gbk::fromUtf8(" 个号码,来自 ") + std::to_string(read) +
                      platform::gbk::fromUtf8(" 个文件"));
    }
    if (!refused.isEmpty()) {
        throw platform::Error(platform::gbk::fromUnicode(
            QObject::tr("Cannot read the numbers of %1").arg(refused.join(QStringLiteral("; ")))));
    }
}

bool readingFiles()
{
    return reading().underWay;
}

void stopReadingFiles()
{
    if (reading().underWay) {
        reading().stopRequested = true;
    }
}

QStringList fileFilters()
{
    return {QStringLiteral("表格、文档和文本 (*.xlsx *.xls *.ods *.csv *.txt *.docx *.odt *.doc)"),
            QStringLiteral("所有文件 (*)")};
}

void acceptDroppedFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar)
{
    auto* filter = new DropFilter(memo, statusBar);
    memo.setAcceptDrops(true);
    memo.installEventFilter(filter);
    memo.viewport()->installEventFilter(filter);
}

} // namespace tarvel::import
