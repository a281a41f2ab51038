// Exception display, the application title and the end of the process.
#include "Application.h"

#include "Dialogs.h"
#include "platform/events/Synchronizer.h"
#include "platform/events/WorkerThread.h"
#include "platform/text/Gbk.h"

#include <QWidget>

namespace tarvel::platform {
namespace {

QString& applicationTitle()
{
    static QString title;
    return title;
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    Synchronizer::instance();
}

Application::~Application()
{
    releaseWorkers();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The handler ends where it threw; the application goes on with the state it left.
        showException(std::current_exception());
        return false;
    }
}

void Application::setTitle(const std::string& title)
{
    applicationTitle() = gbk::toUnicode(title);
}

QString Application::title()
{
    return applicationTitle();
}

void Application::setMainForm(QWidget* form)
{
    if (m_mainForm != nullptr) {
        m_mainForm->removeEventFilter(this);
    }
    m_mainForm = form;
    if (form != nullptr) {
        form->installEventFilter(this);
    }
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainForm && event->type() == QEvent::Close) {
        // Closing the main window ends the program as soon as the running handler returns:
        // workers waiting for their turn are released now and their steps never run.
        Synchronizer::instance().shutdown();
        quit();
    }
    return QApplication::eventFilter(watched, event);
}

void Application::showException(const std::exception_ptr& error)
{
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        // Any other thrown value is shown with an empty text.
    }
    dialogs().showException(text);
}

void Application::releaseWorkers()
{
    Synchronizer::instance().shutdown();
    WorkerThread::waitForAll(5000);
}

} // namespace tarvel::platform
