// "Let the application process pending messages": the one helper every long loop calls.
// Throttled: a call within a few milliseconds of the last real pass returns at once.
#pragma once

namespace tarvel::platform {

void processMessages();

// Tests switch the throttle off to get a real pass on every call.
void setMessageThrottle(bool enabled);
bool messageThrottle();

} // namespace tarvel::platform
