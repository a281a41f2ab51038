// Start-up in order and the end of the process: run as its own program, one scenario per
// run, because the application object can be made only once. Exit status 0 means passed.
#include "support/OwnTempFolder.h"

#include "app/Startup.h"
#include "app/TFMain.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "platform/events/Synchronizer.h"
#include "platform/events/WorkerThread.h"
#include "web/TFBBS.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const char* what)
{
    if (!ok) {
        g_failures.emplace_back(what);
    }
}

class Boxes : public platform::Dialogs {
public:
    std::vector<std::string>* shown;
    explicit Boxes(std::vector<std::string>* s)
        : shown(s)
    {
    }
    void messageBox(QWidget*, const std::string& text, const std::string&, platform::MessageIcon) override
    {
        shown->push_back(text);
    }
    void showMessage(const std::string& text) override { shown->push_back(text); }
    void showException(const std::string& text) override { shown->push_back("exception:" + text); }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    void shellOpen(const QString&) override {}
};

class StepWorker : public platform::WorkerThread {
public:
    explicit StepWorker(std::function<void()> step)
        : m_step(std::move(step))
    {
    }

protected:
    void execute() override { synchronize(m_step); }

private:
    std::function<void()> m_step;
};

// The windows exist in their order; closing the main window ends the run with 0 while a
// worker waits for its turn, whose step never runs.
int closeWhileWorkersWait(int argc, char** argv)
{
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    std::atomic<bool> waitingStepRan{false};
    bool started = false;
    const int code = app::run(argc, argv, [&] {
        started = true;
        check(FMain != nullptr && FMain->isVisible(), "the main window is shown");
        check(FBBS != nullptr && !FBBS->isVisible(), "the forum window exists and is hidden");
        check(platform::Application::title() == QStringLiteral("Tarvel"), "the title is Tarvel");
        check(FBBS != nullptr && FBBS->windowTitle() == QStringLiteral("bbs"), "the forum window's caption");
        auto* first = new StepWorker([&] {
            // While this step runs, a second worker waits for its turn; then the user closes.
            auto* second = new StepWorker([&] { waitingStepRan = true; });
            second->resume();
            QThread::msleep(200);
            FMain->close();
        });
        first->resume();
    });
    check(started, "start-up reached the event loop");
    check(code == 0, "the exit code is 0");
    check(!waitingStepRan, "the waiting worker's step never ran");
    check(shown.empty(), "no message was shown");
    check(platform::WorkerThread::liveCount() == 0, "no worker is left running");
    return 0;
}

// A failure during start-up is shown as a message box and the process still ends with 0.
int failureDuringStartup(int argc, char** argv)
{
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    const int code = app::run(argc, argv, [] { throw std::runtime_error("cannot start"); });
    check(code == 0, "the exit code is 0");
    check(shown.size() == 1 && shown[0] == "exception:cannot start", "the failure is shown");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const testsupport::OwnTempFolder tempFolder;
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "close") {
        closeWhileWorkersWait(argc, argv);
    } else if (scenario == "failure") {
        failureDuringStartup(argc, argv);
    } else {
        std::fprintf(stderr, "usage: test_startup close|failure\n");
        return 2;
    }
    for (const std::string& f : g_failures) {
        std::fprintf(stderr, "FAILED: %s\n", f.c_str());
    }
    std::printf("%s: %s\n", scenario.c_str(), g_failures.empty() ? "passed" : "failed");
    return g_failures.empty() ? 0 : 1;
}
