// The query worker: a thread whose only job is to hand one lookup step to the GUI thread.
#pragma once

#include "platform/events/WorkerThread.h"

#include <cstdint>
#include <string>

namespace tarvel::app {

class ThQueryHq : public platform::WorkerThread {
    Q_OBJECT
public:
    // Every caller creates the worker suspended; resume() starts it.
    explicit ThQueryHq(bool createSuspended = true);

    std::string Number;    // the lookup key
    std::int32_t Mode = 0; // 0: local step; 1: web step; anything else: no step

    // Creates a worker for key in mode and starts it.
    static void start(const std::string& key, std::int32_t mode);
    // How many workers were started in a mode since the program began.
    static int startedCount(std::int32_t mode);

protected:
    void execute() override;

private:
    // The web step; runs on the GUI thread.
    void FetchFromWeb();
};

} // namespace tarvel::app
