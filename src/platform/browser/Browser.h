// The embedded browser: a view of the browser engine with the operations the system uses
// (quiet mode, navigation, the document-complete event and the body's scroll setting), made
// after the window that holds it has first been drawn.
#pragma once

#include "platform/browser/BrowserEngine.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvel::platform {

// Starting the browser engine takes about a second and a hundred megabytes, more than the rest
// of a window, and merely loading its libraries costs a window several times its own start. So
// the engine is a module (tarvel-browser.so) that the window's process loads when the first
// view is made, a Browser is a plain widget at first, and the engine's view inside it is made
// by a queued call once the Browser has been painted for the first time: its window is on the
// screen by then. Without the module the Browser stays an empty panel. What is said to the Browser before (quiet mode,
// settings, the address to open) is kept and given to the view when it is made; the Browser object, its name and its
// place never change.
class Browser : public QWidget {
    Q_OBJECT
public:
    explicit Browser(QWidget* parent = nullptr);

    // A silent browser shows no dialog boxes of its own: script alerts, confirmations and
    // prompts, and file choosers, are answered as if dismissed.
    void setSilent(bool silent);
    bool silent() const;

    // A setting of the engine's page.
    void setWebAttribute(WebSetting setting, bool on);

    // Opens an address (or a plain local file path); returns at once. Before the view is made,
    // the address last given is opened as soon as it is.
    void navigate(const QString& address);

    // Turns the scroll bars of the top document off: its body gets scroll="no" and hidden
    // overflow. A document that is not HTML, or whose body is a frameset, is left alone.
    // Runs asynchronously; scripts given to the page later run after it. Without a view there
    // is no document, and nothing to do.
    void hideScrollBars();

    // Keeps the browser out of the window's Tab order; a click still gives it the keyboard.
    // The engine makes its drawing surface a Tab stop whenever it creates one, so the setting
    // holds for every surface it makes.
    void keepOutOfTabOrder();

    // Makes the engine's view now, unless it exists.
    void createView();
    // The engine's view (a QWebEngineView) and its page (a QWebEnginePage): null until the
    // view is made.
    QWidget* view() const;
    QObject* page() const;
    // The address of the document shown: empty until the view has committed one.
    QUrl url() const;

Q_SIGNALS:
    // The engine's view has been made; it fills the Browser.
    void viewCreated();
    // The top document has finished loading (ok is false for a failed load).
    void documentComplete(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void leaveTabOrder(QWidget* widget) const;

    std::unique_ptr<EngineView> m_engineView;
    QWidget* m_view = nullptr;
    bool m_silent = false;
    bool m_outOfTabOrder = false;
    bool m_creationQueued = false;
    std::vector<std::pair<WebSetting, bool>> m_settings;
    std::optional<QString> m_waitingAddress;
};

} // namespace tarvel::platform
