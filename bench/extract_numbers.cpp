// The clipboard import of a large text: 10 MB of GBK text holding 200,000 numbers, from the
// button press until the extractor has appended the last number, and the scan rule alone, over
// a file and over a stream.
#include "app/TFMain.h"
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "platform/events/WorkerThread.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/LineMemo.h"

#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace tarvel;

namespace {

constexpr int kNumbers = 200000;
constexpr size_t kTextBytes = 10'000'000;

// Numbers among Chinese and Latin words, short digit runs and line ends, as a pasted
// customer list looks; every number is 50 bytes after the one before it.
std::string largeText()
{
    std::string words = platform::gbk::fromUtf8("客户名称:张三 公司No.4711 电话 ");
    words.resize(50 - 11 - 2, ' ');
    std::mt19937_64 random(7);
    std::string text;
    text.reserve(kTextBytes + 64);
    for (int i = 0; i < kNumbers; ++i) {
        text += words;
        text += std::to_string(13000000000ULL + random() % 6000000000ULL);
        text += "\r\n";
    }
    text.resize(kTextBytes, ' ');
    return text;
}

class Counter : public core::ScanListener {
public:
    void examining(std::int64_t, std::int64_t) override {}
    void insideRun() override {}
    void accepted(std::string_view) override { ++found; }
    int found = 0;
};

void BM_ScanRule(benchmark::State& state)
{
    const std::string text = largeText();
    const std::string path = std::string(TARVEL_BUILD_DIR) + "/bench-scan.txt";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        Counter counter;
        core::DigitRunScanner(11, 12).scan(in, static_cast<std::int64_t>(text.size()), counter);
        std::fclose(in);
        if (counter.found != kNumbers) {
            state.SkipWithError("wrong number count");
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ScanRule)->Unit(benchmark::kMillisecond);

// The same rule over the same text handed out in 64 KiB pieces, as tarvel-lookup --extract
// reads a pipe: no length known in advance, nothing held but the piece and the current run.
void BM_ScanStream(benchmark::State& state)
{
    const std::string text = largeText();
    for (auto _ : state) {
        std::size_t at = 0;
        Counter counter;
        core::DigitRunScanner(11, 12).scanStream(
            [&](char* buffer, std::size_t capacity) {
                const std::size_t n = std::min({capacity, std::size_t(1) << 16, text.size() - at});
                std::memcpy(buffer, text.data() + at, n);
                at += n;
                return n;
            },
            counter);
        if (counter.found != kNumbers) {
            state.SkipWithError("wrong number count");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ScanStream)->Unit(benchmark::kMillisecond);

// The whole import on the real window, the message helper throttled as in the program. The
// longest time between two event-loop passes (a zero-interval timer) shows responsiveness;
// press_ms is the click handler alone (reading, converting and writing the text).
void BM_ClipboardImport(benchmark::State& state)
{
    const std::string text = largeText();
    QGuiApplication::clipboard()->setText(platform::gbk::toUnicode(text));
    TFMain form;
    FMain = &form;
    form.show();
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    qint64 longestPressNs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sinceTick.isValid()) {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        }
        sinceTick.start();
    });
    for (auto _ : state) {
        state.PauseTiming();
        form.Memo1->clearLines();
        QCoreApplication::processEvents();
        tick.start(0);
        state.ResumeTiming();

        QElapsedTimer press;
        press.start();
        sinceTick.start();
        form.suiButton2->click();
        longestPressNs = std::max(longestPressNs, press.nsecsElapsed());
        while (platform::WorkerThread::liveCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }

        state.PauseTiming();
        tick.stop();
        if (form.Memo1->lineCount() != kNumbers) {
            state.SkipWithError("wrong line count");
        }
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = static_cast<double>(longestGapNs) / 1e6;
    state.counters["press_ms"] = static_cast<double>(longestPressNs) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    FMain = nullptr;
}
BENCHMARK(BM_ClipboardImport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
