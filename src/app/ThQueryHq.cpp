// The worker body: queue the step, wait for it, end.
#include "ThQueryHq.h"

#include "LookupSteps.h"
#include "core/WebFetch.h"

#include <cstdio>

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

void ThQueryHq::start(const std::string& key, std::int32_t mode)
{
    auto* worker = new ThQueryHq(true);
    worker->Number = key;
    worker->Mode = mode;
    if (mode == 0 || mode == 1) {
        ++g_started[mode];
    }
    worker->resume();
}

int ThQueryHq::startedCount(std::int32_t mode)
{
    return mode == 0 || mode == 1 ? g_started[mode] : 0;
}

void ThQueryHq::execute()
{
    if (Mode == 0) {
        synchronize([this] {
            if (LookupSteps* steps = mainSteps()) {
                steps->LookupLocal(Number);
            }
        });
    } else if (Mode == 1) {
        synchronize([this] { FetchFromWeb(); });
    }
}

void ThQueryHq::FetchFromWeb()
{
    core::PageFetch fetch;
    try {
        fetch = core::fetchPage(Number);
    } catch (...) {
        // A fetch that throws (out of memory) is a failed fetch too.
    }
    if (!fetch.fetched()) {
        // A failed fetch, or one that had no page file to write, ends the step; its page file
        // is gone already, and the key is no longer open.
        if (LookupSteps* steps = mainSteps()) {
            steps->webLookupEnded();
        }
        return;
    }
    if (fetch.answer) {
        if (LookupSteps* steps = mainSteps()) {
            steps->StoreWebResult(Number, *fetch.answer);
        }
    }
    if (LookupSteps* steps = mainSteps()) {
        steps->webLookupEnded();
    }
    std::remove(fetch.pagePath.c_str());
}

} // namespace tarvel::app
