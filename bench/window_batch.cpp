// The window's batch: numbers of prefixes the table knows, 100,000 and 1,000,000 of them, and
// 1,000 numbers, 300 of them in prefixes the table lacks, against a loopback search that
// answers each page in 300 ms. Measured: the time from 开始 to the last row, the longest the
// GUI thread kept input waiting (a probe thread posts an event every 2 ms and times its
// delivery), which is what a user feels as a frozen window, and the process's peak memory. The
// wait is counted once 开始's handler has returned; the handler's own time (the table opened,
// its index read, the first tick) is given apart.
// The local runs leave their input in the build folder (window_batch_<count>.txt), for
// tarvel-lookup to be timed on the same numbers. Last, the input list's share of a tick, on a
// short and on a long list.
#include "app/TFMain.h"
#include "core/table/TableConnection.h"
#include "core/web/WebLookup.h"
#include "platform/events/Messages.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarvel;

namespace {

const QString kDatabase = QStringLiteral(TARVEL_BUILD_DIR "/myid.mdb");
constexpr int kNumbers = 1000;
constexpr int kUnknown = 300;
constexpr auto kAnswerTime = std::chrono::milliseconds(300);

// 700 numbers in prefixes the generated table holds and 300 in prefixes it lacks, each of
// those a prefix of its own, shuffled.
std::string batchNumbers()
{
    std::vector<std::string> numbers;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(kDatabase).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    std::mt19937 random(7);
    sqlite3_stmt* known = nullptr;
    sqlite3_prepare_v2(db, "select HB from TMobile order by random() limit ?1", -1, &known, nullptr);
    sqlite3_bind_int(known, 1, kNumbers - kUnknown);
    while (sqlite3_step(known) == SQLITE_ROW) {
        numbers.push_back(std::to_string(sqlite3_column_int64(known, 0) * 10000 + random() % 10000));
    }
    sqlite3_finalize(known);
    sqlite3_stmt* held = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from TMobile where ?1 between HB and HE", -1, &held, nullptr);
    for (long long prefix = 1990000; numbers.size() < static_cast<std::size_t>(kNumbers) && prefix < 2000000;
         prefix += 7) {
        sqlite3_reset(held);
        sqlite3_bind_int64(held, 1, prefix);
        if (sqlite3_step(held) == SQLITE_ROW && sqlite3_column_int(held, 0) == 0) {
            numbers.push_back(std::to_string(prefix * 10000 + random() % 10000));
        }
    }
    sqlite3_finalize(held);
    sqlite3_close(db);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::string text;
    for (const std::string& number : numbers) {
        text += number + "\n";
    }
    return text;
}

// Posts an event to the GUI thread every 2 ms and keeps the longest wait for its delivery.
class Probe : public QObject {
public:
    Probe()
    {
        m_clock.start();
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                QCoreApplication::postEvent(this, new Stamp(m_clock.nsecsElapsed()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Probe() override
    {
        m_stop.store(true);
        m_thread.join();
        QCoreApplication::removePostedEvents(this);
    }
    qint64 longestNs() const { return m_longest.load(); }
    // From now on only events posted from now on count.
    void restart()
    {
        m_from.store(m_clock.nsecsElapsed());
        m_longest.store(0);
    }

protected:
    void customEvent(QEvent* event) override
    {
        const qint64 posted = static_cast<Stamp*>(event)->postedNs;
        if (posted < m_from.load()) {
            return;
        }
        const qint64 waited = m_clock.nsecsElapsed() - posted;
        if (waited > m_longest.load()) {
            m_longest.store(waited);
        }
    }

private:
    struct Stamp : QEvent {
        explicit Stamp(qint64 ns)
            : QEvent(QEvent::User)
            , postedNs(ns)
        {
        }
        qint64 postedNs;
    };
    QElapsedTimer m_clock;
    std::atomic<qint64> m_longest{0};
    std::atomic<qint64> m_from{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs the event loop as the program's own does until done() holds or timeout passes: the
// window's loop goes on at once when the events run out, while QTest::qWaitFor sleeps 10 ms
// each time, which a batch that queues its next tick behind the pending events meets at
// every tick.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    return done();
}

void BM_WindowBatchWithSlowWeb(benchmark::State& state)
{
    const std::string numbers = batchNumbers();
    if (numbers.empty()) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    httplib::Server search;
    search.Get("/web", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(kAnswerTime);
        res.set_content("<html><body>" + platform::gbk::fromUtf8("来自") + "ab<b>:1" +
                            platform::gbk::fromUtf8("江苏-中国电信") + "</nobr>" +
                            platform::gbk::fromUtf8("号码归属地") + "</body></html>",
                        "text/html");
    });
    const int port = search.bind_to_any_port("127.0.0.1");
    std::thread serving([&search] { search.listen_after_bind(); });
    core::webLookupSettings().searchUrl = "http://127.0.0.1:" + std::to_string(port) + "/web?query=";

    double longestMs = 0;
    double startMs = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QFile::copy(kDatabase, folder.filePath(QStringLiteral("myid.mdb")));
        QFile::setPermissions(folder.filePath(QStringLiteral("myid.mdb")), QFile::ReadOwner | QFile::WriteOwner);
        platform::overrideApplicationFolder(folder.path());
        auto form = std::make_unique<TFMain>();
        FMain = form.get();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            state.SkipWithError("the window was never shown");
            return;
        }
        form->Memo1->setLines(numbers);
        auto probe = std::make_unique<Probe>();
        state.ResumeTiming();

        QElapsedTimer click;
        click.start();
        form->suiButton1Click();
        startMs = std::max(startMs, static_cast<double>(click.nsecsElapsed()) / 1e6);
        probe->restart();
        const bool done = runUntil(
            [&] {
                return form->Memo1->lineCount() == 0 && form->PendingCount <= 0 &&
                       platform::WorkerThread::liveCount() == 0;
            },
            std::chrono::minutes(10));

        state.PauseTiming();
        if (!done) {
            state.SkipWithError("the batch did not end within ten minutes");
        }
        longestMs = std::max(longestMs, static_cast<double>(probe->longestNs()) / 1e6);
        rows = form->LVUsers->items()->count();
        probe.reset();
        form.reset();
        FMain = nullptr;
        platform::overrideApplicationFolder({});
        state.ResumeTiming();
    }
    search.stop();
    serving.join();
    state.counters["rows"] = rows;
    state.counters["longest_gui_busy_ms"] = longestMs;
    state.counters["start_click_ms"] = startMs;
}
BENCHMARK(BM_WindowBatchWithSlowWeb)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// count numbers in prefixes the table holds, each record's range as likely as any other, and
// the rows they give (a prefix held by several records gives a row for each).
std::string knownNumbers(int count, std::size_t& rows)
{
    std::vector<std::pair<long long, long long>> ranges;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(kDatabase).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(db, "select HB, HE from TMobile where HB >= 1000000 and HE <= 1999999", -1, &all, nullptr);
    while (sqlite3_step(all) == SQLITE_ROW) {
        ranges.emplace_back(sqlite3_column_int64(all, 0), sqlite3_column_int64(all, 1));
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    if (ranges.empty()) {
        return {};
    }
    core::TableConnection table;
    table.setDatabaseFile(QFile::encodeName(kDatabase).toStdString());
    table.setReadOnly(true);
    const core::PrefixIndex index = table.readIndex(QFile::encodeName(kDatabase).toStdString());
    std::mt19937_64 random(11);
    std::string text;
    rows = 0;
    for (int i = 0; i < count; ++i) {
        const auto& [first, last] = ranges[random() % ranges.size()];
        const long long prefix =
            first + static_cast<long long>(random() % static_cast<std::uint64_t>(last - first + 1));
        rows += index.find(static_cast<std::uint32_t>(prefix)).size();
        text += std::to_string(prefix * 10000 + static_cast<long long>(random() % 10000)) + "\n";
    }
    return text;
}

void BM_WindowBatchLocal(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::size_t expected = 0;
    const std::string numbers = knownNumbers(count, expected);
    if (numbers.empty()) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    std::ofstream(TARVEL_BUILD_DIR "/window_batch_" + std::to_string(count) + ".txt") << numbers;
    double startMs = 0;
    double longestMs = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QFile::copy(kDatabase, folder.filePath(QStringLiteral("myid.mdb")));
        QFile::setPermissions(folder.filePath(QStringLiteral("myid.mdb")), QFile::ReadOwner | QFile::WriteOwner);
        platform::overrideApplicationFolder(folder.path());
        auto form = std::make_unique<TFMain>();
        FMain = form.get();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            state.SkipWithError("the window was never shown");
            return;
        }
        form->Memo1->setLines(numbers);
        auto probe = std::make_unique<Probe>();
        state.ResumeTiming();

        QElapsedTimer click;
        click.start();
        form->suiButton1Click();
        startMs = std::max(startMs, static_cast<double>(click.nsecsElapsed()) / 1e6);
        probe->restart();
        const bool done =
            runUntil([&] { return static_cast<std::size_t>(form->LVUsers->items()->count()) >= expected; },
                     std::chrono::minutes(10));

        state.PauseTiming();
        if (!done) {
            state.SkipWithError("the batch did not end within ten minutes");
        }
        longestMs = std::max(longestMs, static_cast<double>(probe->longestNs()) / 1e6);
        rows = form->LVUsers->items()->count();
        probe.reset();
        form.reset();
        FMain = nullptr;
        platform::overrideApplicationFolder({});
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = rows;
    state.counters["longest_gui_busy_ms"] = longestMs;
    state.counters["start_click_ms"] = startMs;
    state.counters["peak_memory_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_WindowBatchLocal)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The input list's part of a tick: 51 lines taken off the top of a shown list of range(0)
// lines in one edit, and the events that follow handled (the list redrawn). The batch does
// this once a tick, so its cost must not grow with the length of the list.
void BM_InputListTakeLines(benchmark::State& state)
{
    constexpr int kTakes = 2000;
    const auto count = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < count + kTakes * 51; ++i) {
        text += std::to_string(13800000000LL + i) + "\n";
    }
    platform::LineMemo memo;
    memo.resize(200, 400);
    memo.show();
    if (!QTest::qWaitForWindowExposed(&memo)) {
        state.SkipWithError("the list was never shown");
        return;
    }
    memo.setLines(text);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        benchmark::DoNotOptimize(memo.takeLines(51));
        QCoreApplication::processEvents();
    }
    state.counters["lines_left"] = memo.lineCount();
}
BENCHMARK(BM_InputListTakeLines)->Arg(10000)->Arg(1000000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    platform::Application app(argc, argv);
    app.setTitle("Tarvel");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
