// What the window asks of the browser engine, which lives in a module of its own
// (tarvel-browser.so) that the window loads once it is on the screen: the window's process
// neither links nor starts the engine before then.
#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace tarvel::platform {

// The page settings the system changes.
enum class WebSetting {
    // A page opened from a local file may load from and post to remote addresses.
    LocalContentCanAccessRemoteUrls,
};

// One view of the engine with its page, made inside a parent widget.
class EngineView {
public:
    virtual ~EngineView() = default;
    // The view widget, a child of the parent given; it goes with the parent.
    virtual QWidget* widget() const = 0;
    // The engine's page (a QWebEnginePage).
    virtual QObject* page() const = 0;
    virtual void setSilent(bool silent) = 0;
    virtual void setSetting(WebSetting setting, bool on) = 0;
    virtual void load(const QUrl& url) = 0;
    // Runs a script in the application's own world, out of reach of the page's scripts.
    virtual void runScript(const QString& source) = 0;
    virtual QUrl url() const = 0;
};

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // A view inside parent; loadFinished is called each time the top document has finished
    // loading (false for a failed load).
    virtual std::unique_ptr<EngineView> createView(QWidget* parent, std::function<void(bool)> loadFinished) = 0;
};

} // namespace tarvel::platform

#define TARVEL_BROWSER_ENGINE_IID "example.tarvel.BrowserEngine/1"
Q_DECLARE_INTERFACE(tarvel::platform::BrowserEngine, TARVEL_BROWSER_ENGINE_IID)
