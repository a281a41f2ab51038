// The extractor's step: the scan on the GUI thread, yielding to the event loop as it goes,
// with its progress in status panel 1 and its finds at the end of the input list.
#include "GetTheMail.h"

#include "LockedFile.h"
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"

#include "platform/events/Messages.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/StatusPanels.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace tarvel::import {
namespace {

constexpr int kStatusPanel = 1;

// A pass of the event loop, with the status text and the lines it must show, is due at most
// this often while the message helper is throttled; the helper's own pace.
constexpr qint64 kPassNs = 8'000'000;
// Reading the clock costs more than examining a byte: look at it every so many yield points.
constexpr int kClockEvery = 64;
constexpr size_t kBatchLines = 1000;

// Writes the scan's progress and finds to the window. Every yield point of the scan may be an
// event-loop pass; the window can only be seen or changed by others during a pass, so the
// status text and the found lines are brought up to date just before each real pass, which
// shows exactly what writing them at every point would show.
class WindowOutput : public core::ScanListener {
public:
    WindowOutput(platform::LineMemo* memo, platform::StatusPanels* statusBar)
        : m_memo(memo)
        , m_statusBar(statusBar)
        , m_progress(platform::gbk::fromUtf8("提取..."))
    {
    }

    void examining(std::int64_t size, std::int64_t pos) override
    {
        m_size = size;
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
        m_found.emplace_back(run);
        // Adding lines costs far more than finding them: bounded batches keep the time
        // between two passes near the pace even in a text dense with numbers.
        if (m_found.size() >= kBatchLines) {
            flushFound();
        }
    }

    void flushFound()
    {
        if (m_found.empty()) {
            return;
        }
        if (m_memo != nullptr) {
            // The lines go in as one insertion, as appending them one by one would place them
            // (a number is never empty): a document of many lines lays itself out once per
            // batch instead of once per line.
            QTextDocument* document = m_memo->document();
            std::string batch = document->lastBlock().length() <= 1 ? "" : "\n";
            for (const std::string& number : m_found) {
                batch += number;
                batch += '\n';
            }
            batch.pop_back();
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(platform::gbk::toUnicode(batch));
        }
        m_found.clear();
    }

    void showText(const std::string& text)
    {
        if (m_statusBar != nullptr) {
            m_statusBar->setPanelText(kStatusPanel, text);
        }
    }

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
        showText(m_progress + std::to_string(m_size) + "--" + std::to_string(m_pos));
        m_progressStale = false;
    }

    void pass()
    {
        flushFound();
        platform::processMessages();
    }

    QPointer<platform::LineMemo> m_memo;
    QPointer<platform::StatusPanels> m_statusBar;
    const std::string m_progress;
    std::vector<std::string> m_found;
    std::int64_t m_size = 0;
    std::int64_t m_pos = 0;
    bool m_progressStale = false;
    int m_countdown = 0;
    QElapsedTimer m_clock;
};

} // namespace

GetTheMail::GetTheMail(platform::LineMemo* memo, platform::StatusPanels* statusBar)
    : m_memo(memo)
    , m_statusBar(statusBar)
{
}

void GetTheMail::execute()
{
    synchronize([this] { ExtractNumbers(); });
}

void GetTheMail::ExtractNumbers()
{
    LockedFile file = LockedFile::openShared(ScratchFile);
    if (!file.isOpen()) {
        return;
    }
    std::FILE* stream = file.stream();
    std::int64_t size = 0;
    if (fseeko(stream, 0, SEEK_END) == 0) {
        size = ftello(stream);
    }
    fseeko(stream, 0, SEEK_SET);
    scanInto(stream, size, m_memo, m_statusBar, MinDigits, MaxDigits);
    file.close();
}

void GetTheMail::scanInto(std::FILE* stream, std::int64_t size, platform::LineMemo* memo,
                          platform::StatusPanels* statusBar, std::int32_t minDigits, std::int32_t maxDigits)
{
    WindowOutput output(memo, statusBar);
    core::DigitRunScanner(minDigits, maxDigits).scan(stream, size, output);
    output.flushFound();
    output.showText(platform::gbk::fromUtf8("完成!"));
}

} // namespace tarvel::import
