// The extractor's listener: every yield point of the scan may be an event-loop pass, and the
// status text and the found lines are brought up to date just before each real pass.
#include "ScanToWindow.h"

#include "core/extract/ScanListener.h"

#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/StatusPanels.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace tarvel::import {
namespace {

constexpr int kStatusPanel = 1;

// A pass of the event loop, with the status text and the lines it must show, is due at most
// this often while the message helper is throttled; the helper's own pace.
constexpr qint64 kPassNs = 8'000'000;
// Reading the clock costs more than examining a byte: look at it every so many yield points.
constexpr int kClockEvery = 64;
constexpr std::uint64_t kBatchLines = 1000;

} // namespace

// Writes the scan's progress and finds to the window. The window can only be seen or changed
// by others during a pass, so writing them just before each pass shows exactly what writing
// them at every point would show.
class WindowOutput : public core::ScanListener {
public:
    WindowOutput(platform::LineMemo* memo, platform::StatusPanels* statusBar, std::function<bool()> stopRequested)
        : m_memo(memo)
        , m_statusBar(statusBar)
        , m_progress(platform::gbk::fromUtf8("提取..."))
        , m_stopRequested(std::move(stopRequested))
    {
    }

    void start(const ScanToWindow::Progress& progress, bool held)
    {
        m_size = progress.size;
        m_position = progress.position;
        m_held = held;
    }

    void examining(std::int64_t, std::int64_t pos) override
    {
        m_pos = pos;
        if (passDue()) {
            showProgress();
            pass();
        } else {
            m_progressStale = true;
        }
    }

    void insideRun() override
    {
        // Inside a run the status keeps the position where the run began.
        if (passDue()) {
            if (m_progressStale) {
                showProgress();
            }
            pass();
        }
    }

    void accepted(std::string_view run) override
    {
        m_found.append(run);
        m_found += '\n';
        ++m_foundLines;
        // Adding lines costs far more than finding them: bounded batches keep the time
        // between two passes near the pace even in a text dense with numbers.
        if (!m_held && m_foundLines >= kBatchLines) {
            flushFound(m_found.size());
        }
    }

    void pace()
    {
        if (passDue()) {
            showProgress();
            pass();
        }
    }

    void commit()
    {
        m_held = false;
        while (m_foundLines > 0) {
            // The end of the first batch's last line.
            std::size_t end = 0;
            for (std::uint64_t i = 0; i < kBatchLines && end < m_found.size(); ++i) {
                end = m_found.find('\n', end) + 1;
            }
            flushFound(end);
            if (m_foundLines > 0) {
                pace();
            }
        }
    }

    void discard()
    {
        m_found.clear();
        m_foundLines = 0;
        m_held = false;
    }

    void flushUnheld()
    {
        if (!m_held) {
            flushFound(m_found.size());
        }
    }

    void showText(const std::string& text)
    {
        if (m_statusBar != nullptr) {
            m_statusBar->setPanelText(kStatusPanel, text);
        }
    }

    std::uint64_t added() const { return m_added; }

private:
    bool passDue()
    {
        if (!platform::messageThrottle()) {
            return true;
        }
        if (--m_countdown > 0) {
            return false;
        }
        m_countdown = kClockEvery;
        if (m_clock.isValid() && m_clock.nsecsElapsed() < kPassNs) {
            return false;
        }
        m_clock.start();
        return true;
    }

    void showProgress()
    {
        const std::int64_t pos = m_position ? m_position() : m_pos;
        showText(m_progress + std::to_string(m_size) + "--" + std::to_string(pos));
        m_progressStale = false;
    }

    void pass()
    {
        flushUnheld();
        platform::processMessages();
        // Once stopped, the passes that append what was read go on to the end.
        if (!m_stopped && m_stopRequested && m_stopRequested()) {
            m_stopped = true;
            throw ScanToWindow::Stopped();
        }
    }

    // Appends the found lines that end before end.
    void flushFound(std::size_t end)
    {
        if (end == 0) {
            return;
        }
        const auto lines = static_cast<std::uint64_t>(std::count(m_found.begin(), m_found.begin() + end, '\n'));
        if (m_memo != nullptr) {
            // The lines go in as one insertion, as appending them one by one would place them
            // (a number is never empty): a document of many lines lays itself out once per
            // batch instead of once per line.
            QTextDocument* document = m_memo->document();
            std::string batch = document->lastBlock().length() <= 1 ? "" : "\n";
            batch.append(m_found, 0, end - 1);
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(platform::gbk::toUnicode(batch));
            m_added += lines;
        }
        m_found.erase(0, end);
        m_foundLines -= lines;
    }

    QPointer<platform::LineMemo> m_memo;
    QPointer<platform::StatusPanels> m_statusBar;
    const std::string m_progress;
    std::string m_found; // found lines not in the list yet, each ended by a line end
    std::uint64_t m_foundLines = 0;
    std::uint64_t m_added = 0;
    bool m_held = false;
    std::int64_t m_size = 0;
    std::function<std::int64_t()> m_position;
    std::function<bool()> m_stopRequested;
    bool m_stopped = false;
    std::int64_t m_pos = 0;
    bool m_progressStale = false;
    int m_countdown = 0;
    QElapsedTimer m_clock;
};

ScanToWindow::ScanToWindow(platform::LineMemo* memo, platform::StatusPanels* statusBar, std::int32_t minDigits,
                           std::int32_t maxDigits, std::function<bool()> stopRequested)
    : m_output(std::make_unique<WindowOutput>(memo, statusBar, std::move(stopRequested)))
    , m_scanner(minDigits, maxDigits)
{
}

ScanToWindow::~ScanToWindow() = default;

void ScanToWindow::begin(const Progress& progress, bool held)
{
    m_output->start(progress, held);
}

void ScanToWindow::scan(const core::DigitRunScanner::Reader& read)
{
    m_scanner.scanStream(read, *m_output);
    m_output->flushUnheld();
}

void ScanToWindow::commit()
{
    m_output->commit();
}

void ScanToWindow::discard()
{
    m_output->discard();
}

void ScanToWindow::pace()
{
    m_output->pace();
}

std::uint64_t ScanToWindow::added() const
{
    return m_output->added();
}

void ScanToWindow::showText(const std::string& text)
{
    m_output->showText(text);
}

} // namespace tarvel::import
