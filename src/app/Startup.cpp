// Start-up in the system's order; failures are shown and the process still ends with 0.
#include "Startup.h"

#include "TFMain.h"
#include "platform/widgets/Application.h"
#include "web/TFBBS.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace tarvel::app {

int run(int& argc, char** argv, const std::function<void()>& afterStart)
{
    // Chromium refuses to start its sandbox as root; a root user gets the browser without it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    std::unique_ptr<platform::Application> app;
    try {
        app = std::make_unique<platform::Application>(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tarvel cannot start: %s\n", e.what());
        return 0;
    }

    try {
        app->setTitle("Tarvel");
        app->setApplicationName(QStringLiteral("Tarvel"));
        auto mainForm = std::make_unique<TFMain>();
        FMain = mainForm.get();
        app->setMainForm(mainForm.get());
        auto forum = std::make_unique<TFBBS>();
        FBBS = forum.get();
        mainForm->show();
        if (afterStart) {
            afterStart();
        }
        platform::Application::exec();
        platform::Application::releaseWorkers();
        forum.reset();
        mainForm.reset();
    } catch (...) {
        platform::Application::showException(std::current_exception());
        platform::Application::releaseWorkers();
    }
    return 0;
}

} // namespace tarvel::app
