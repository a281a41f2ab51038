// The worker body: queue the step, wait for it, end. A web-mode worker first fetches its page
// here, off the GUI thread, in its turn.
#include "ThQueryHq.h"

#include "LookupSteps.h"
#include "WebFetchJob.h"
#include "core/web/WebFetch.h"
#include "core/web/WebLookup.h"
#include "platform/events/Synchronizer.h"

#include <QCoreApplication>

namespace tarvel::app {
namespace {

LookupSteps* g_mainSteps = nullptr;
int g_started[2] = {0, 0};

} // namespace

LookupSteps* mainSteps()
{
    return g_mainSteps;
}

void setMainSteps(LookupSteps* steps)
{
    g_mainSteps = steps;
}

ThQueryHq::ThQueryHq(bool createSuspended)
{
    if (!createSuspended) {
        resume();
    }
}

void ThQueryHq::start(const std::string& key, QueryMode mode, std::uint64_t dispatched,
                      std::shared_ptr<WebFetchJob> job)
{
    if (mode == QueryMode::Web && !job) {
        job = WebFetchJob::make(key, core::webLookupSettings().searchUrl);
    }
    if (mode == QueryMode::Local) {
        // The worker's only work is to queue its step on the GUI thread and wait for it; the
        // step is queued here, without a thread to wait. It runs in turn with the steps and
        // events queued before it, and not once the program is closing.
        ++g_started[static_cast<std::int32_t>(mode)];
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [key, dispatched] {
                LookupSteps* steps = mainSteps();
                if (steps == nullptr || platform::Synchronizer::instance().isShutDown()) {
                    return;
                }
                try {
                    steps->localStep(key, dispatched);
                } catch (...) {
                    // A failed step ends without a message, as a worker's does.
                }
            },
            Qt::QueuedConnection);
        return;
    }
    auto* worker = new ThQueryHq(true);
    worker->Number = key;
    worker->Mode = mode;
    worker->Dispatched = dispatched;
    worker->Job = std::move(job);
    if (mode == QueryMode::Local || mode == QueryMode::Web) {
        ++g_started[static_cast<std::int32_t>(mode)];
    }
    worker->resume();
}

int ThQueryHq::startedCount(QueryMode mode)
{
    return mode == QueryMode::Local || mode == QueryMode::Web ? g_started[static_cast<std::int32_t>(mode)] : 0;
}

void ThQueryHq::execute()
{
    if (Mode == QueryMode::Local) {
        synchronize([this] {
            if (LookupSteps* steps = mainSteps()) {
                steps->localStep(Number, Dispatched);
            }
        });
    } else if (Mode == QueryMode::Web && Job) {
        const WebFetchJob::Turn turn(*Job);
        if (Job->fetch() && !synchronize([this] { FetchFromWeb(); })) {
            // The program is closing: nothing answers the page.
            core::removePageFile(Job->page());
        }
    }
}

void ThQueryHq::FetchFromWeb()
{
    if (LookupSteps* steps = mainSteps()) {
        steps->webFetchEnded(Job);
    }
    // Cut and removed by then; without a window nothing answers the page.
    core::removePageFile(Job->page());
}

} // namespace tarvel::app
