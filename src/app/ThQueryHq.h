// The query worker: a thread whose only job is to hand one lookup step to the GUI thread.
#pragma once

#include "platform/events/WorkerThread.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarvel::app {

class WebFetchJob;

// The step a worker hands over. Any other value runs no step.
enum class QueryMode : std::int32_t {
    Local = 0, // the key's records from the table
    Web = 1,   // the search page's answer for a prefix the table lacks
};

class ThQueryHq : public platform::WorkerThread {
    Q_OBJECT
public:
    // Every caller creates the worker suspended; resume() starts it.
    explicit ThQueryHq(bool createSuspended = true);

    std::string Number; // the lookup key
    QueryMode Mode = QueryMode::Local;
    // The local step's place in the order keys were dispatched, for a key that goes back to
    // the input list when the batch is stopped.
    std::uint64_t Dispatched = 0;
    // The web step's fetch: made on the GUI thread, fetched on this worker's thread.
    std::shared_ptr<WebFetchJob> Job;

    // Creates a worker for key in mode and starts it; a web-mode worker without a job gets
    // one of its own. A local-mode step is queued on the GUI thread at once, without a thread
    // of its own: the thread would only have queued it and waited.
    static void start(const std::string& key, QueryMode mode, std::uint64_t dispatched = 0,
                      std::shared_ptr<WebFetchJob> job = {});
    // How many workers were started in a mode since the program began.
    static int startedCount(QueryMode mode);

protected:
    void execute() override;

private:
    // The web step's end on the GUI thread, once the page (or its failure) is in: the window
    // cuts and stores it and answers the key and those waiting for its prefix.
    void FetchFromWeb();
};

} // namespace tarvel::app
