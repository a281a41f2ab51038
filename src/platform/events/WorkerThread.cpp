// Self-deleting worker threads and the count of those still running.
#include "WorkerThread.h"

#include "Synchronizer.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <mutex>
#include <set>

namespace tarvel::platform {
namespace {

// g_liveMutex guards g_live, which each worker's constructor and destructor update on whichever
// thread they run.
std::mutex g_liveMutex;
std::set<WorkerThread*> g_live;

} // namespace

WorkerThread::WorkerThread(Synchronizer* synchronizer)
    : m_synchronizer(synchronizer != nullptr ? synchronizer : &Synchronizer::instance())
{
    // The object deletes itself through the event loop once its body ends, and its destructor then
    // removes it from g_live.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    std::lock_guard lock(g_liveMutex);
    g_live.insert(this);
}

WorkerThread::~WorkerThread()
{
    std::lock_guard lock(g_liveMutex);
    g_live.erase(this);
}

void WorkerThread::resume()
{
    start();
}

bool WorkerThread::synchronize(const std::function<void()>& step)
{
    return m_synchronizer->synchronize(step);
}

void WorkerThread::run()
{
    try {
        execute();
    } catch (...) {
        // A failed step ends its worker without a message.
    }
}

void WorkerThread::waitForAll(int milliseconds)
{
    // One deadline is shared by all the waits, so the whole call lasts at most milliseconds, not
    // milliseconds per worker.
    const QDeadlineTimer deadline(milliseconds);
    std::set<WorkerThread*> live;
    {
        std::lock_guard lock(g_liveMutex);
        // The set is copied so that the waits run without holding the lock, which the workers'
        // destructors need.
        live = g_live;
    }
    for (WorkerThread* worker : live) {
        worker->wait(deadline);
    }
}

int WorkerThread::liveCount()
{
    std::lock_guard lock(g_liveMutex);
    // A worker that has finished but is still waiting for deletion is not counted.
    return static_cast<int>(
        std::count_if(g_live.begin(), g_live.end(), [](WorkerThread* w) { return !w->isFinished(); }));
}

} // namespace tarvel::platform
