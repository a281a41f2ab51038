// The hand-over of worker steps to the GUI thread: where steps run, what a failing step does,
// the gate while a step runs, nesting of steps queued earlier, and the release at shutdown.
#include "support/RecordingDialogs.h"

#include "platform/events/Messages.h"
#include "platform/events/Synchronizer.h"
#include "platform/events/WorkerThread.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using namespace tarvel;
using platform::Synchronizer;
using platform::WorkerThread;

namespace {

class StepWorker : public WorkerThread {
public:
    StepWorker(Synchronizer* sync, std::function<void()> step)
        : WorkerThread(sync)
        , m_step(std::move(step))
    {
    }
    std::atomic<int> result{-1}; // 1 ran, 0 released unrun
    std::atomic<bool> threw{false};

protected:
    void execute() override
    {
        try {
            result = synchronize(m_step) ? 1 : 0;
        } catch (...) {
            threw = true;
            throw;
        }
    }

private:
    std::function<void()> m_step;
};

// Processes events until pred holds or the time is up.
bool spinUntil(const std::function<bool()>& pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        // What a long step calls; the test main switches its throttle off.
        platform::processMessages();
        QThread::msleep(1);
    }
    return pred();
}

// Waits without processing events, so nothing queued can run meanwhile.
bool waitWithoutEvents(const std::function<bool()>& pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QThread::msleep(1);
    }
    return pred();
}

} // namespace

TEST(Synchronizer, RunsTheStepOnTheGuiThreadAndDeletesTheWorker)
{
    Synchronizer sync;
    QThread* stepThread = nullptr;
    auto* worker = new StepWorker(&sync, [&] { stepThread = QThread::currentThread(); });
    QPointer<StepWorker> alive(worker);
    worker->resume();
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(stepThread, QCoreApplication::instance()->thread());
}

TEST(Synchronizer, AFailingStepEndsItsWorkerWithoutAMessage)
{
    Synchronizer sync;
    auto* worker = new StepWorker(&sync, [] { throw platform::Error("step failed"); });
    std::atomic<bool> threw{false};
    QObject::connect(worker, &QThread::finished, [&] { threw = worker->threw.load(); });
    QPointer<StepWorker> alive(worker);
    worker->resume();
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    EXPECT_TRUE(threw);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST(Synchronizer, AWorkerWaitsWhileAStepRuns)
{
    Synchronizer sync;
    std::vector<std::string> order;
    StepWorker* second = nullptr;
    auto* first = new StepWorker(&sync, [&] {
        order.push_back("first begins");
        second = new StepWorker(&sync, [&] { order.push_back("second"); });
        second->resume();
        // Let the second worker reach its hand-over, then process messages: its step must
        // not run inside this one, since it was not queued before this step began.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        order.push_back("first ends");
    });
    first->resume();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "first ends", "second"}));
}

TEST(Synchronizer, StepsQueuedEarlierMayRunNestedInsideARunningStep)
{
    Synchronizer sync;
    std::vector<std::string> order;
    auto* a = new StepWorker(&sync, [&] {
        order.push_back("a begins");
        spinUntil([&] { return order.size() >= 2; }, 2000);
        order.push_back("a ends");
    });
    auto* b = new StepWorker(&sync, [&] { order.push_back("b"); });
    a->resume();
    // Both workers post while the GUI thread is busy elsewhere.
    ASSERT_TRUE(waitWithoutEvents([&] { return sync.queued() == 1; }));
    b->resume();
    ASSERT_TRUE(waitWithoutEvents([&] { return sync.queued() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a begins", "b", "a ends"}));
}

TEST(Synchronizer, ShutdownReleasesWaitingWorkersWithoutRunningTheirSteps)
{
    Synchronizer sync;
    std::atomic<bool> ran{false};
    auto* worker = new StepWorker(&sync, [&] { ran = true; });
    QPointer<StepWorker> alive(worker);
    std::atomic<int> result{-2};
    QObject::connect(worker, &QThread::finished, [&] { result = worker->result.load(); });
    worker->resume();
    // The step is queued; the GUI thread has not run it.
    ASSERT_TRUE(waitWithoutEvents([&] { return sync.queued() == 1; }));
    sync.shutdown();
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sync.isShutDown());
}

TEST(Synchronizer, ACallFromTheGuiThreadRunsAtOnce)
{
    Synchronizer sync;
    bool ran = false;
    EXPECT_TRUE(sync.synchronize([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
