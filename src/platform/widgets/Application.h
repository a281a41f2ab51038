// The application object: the one place where an exception that escapes a handler is shown,
// after which the program goes on.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <string>

namespace tarvel::platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The application title (GBK), the caption of the message boxes that have none of their
    // own. Kept apart from Qt's display name, which Qt would append to every window's title.
    void setTitle(const std::string& title);
    static QString title();

    // The window whose close ends the program; waiting workers are released then.
    void setMainForm(QWidget* form);
    QWidget* mainForm() const { return m_mainForm; }

    // Shows an exception's text in the application's error box. Exceptions of other kinds
    // than std::exception show an empty text.
    static void showException(const std::exception_ptr& error);

    // Releases waiting workers and lets the running ones end; for the end of the process.
    static void releaseWorkers();

private:
    QPointer<QWidget> m_mainForm;
};

} // namespace tarvel::platform
