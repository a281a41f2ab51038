// The process start-up: application object, title, main window, forum window, event loop.
#pragma once

#include <functional>

namespace tarvel::app {

// Runs Tarvel and returns the process's exit code, which is 0 in every case. afterStart,
// when given, runs once the windows exist and before the event loop starts (tests use it).
int run(int& argc, char** argv, const std::function<void()>& afterStart = {});

} // namespace tarvel::app
