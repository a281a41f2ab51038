// Throttled event processing for loops that run on the GUI thread.
#include "Messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tarvel::platform {
namespace {

constexpr qint64 kThrottleNs = 8'000'000; // well under one frame: the window stays just as responsive

bool g_throttle = true;

} // namespace

void processMessages()
{
    static QElapsedTimer lastPass;
    if (g_throttle && lastPass.isValid() && lastPass.nsecsElapsed() < kThrottleNs) {
        return;
    }
    QCoreApplication::processEvents();
    // Inside the handler of a posted event (a worker's step), Qt's glib event dispatcher may
    // hold back the events posted before it until the handler returns; they are pending
    // messages all the same, and the steps queued earlier run nested here as the design says.
    QCoreApplication::sendPostedEvents();
    lastPass.start();
}

void setMessageThrottle(bool enabled)
{
    g_throttle = enabled;
}

bool messageThrottle()
{
    return g_throttle;
}

} // namespace tarvel::platform
