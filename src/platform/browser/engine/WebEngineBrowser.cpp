// The browser engine module: Qt WebEngine behind the window's BrowserEngine interface. Pages
// that keep quiet, settings, loading and scripts in the application's world.
#include "platform/browser/BrowserEngine.h"

#include <QObject>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tarvel::platform {
namespace {

class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& msg) override
    {
        if (!silent) {
            QWebEnginePage::javaScriptAlert(origin, msg);
        }
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override
    {
        return silent ? false : QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue, QString* result) override
    {
        return silent ? false : QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override
    {
        return silent ? QStringList() : QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }
};

class WebEngineView final : public EngineView {
public:
    WebEngineView(QWidget* parent, std::function<void(bool)> loadFinished)
        : m_view(new QWebEngineView(parent))
        , m_page(new QuietPage(m_view))
    {
        m_view->setPage(m_page);
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, std::move(loadFinished));
    }

    QWidget* widget() const override { return m_view; }
    QObject* page() const override { return m_page; }
    void setSilent(bool silent) override { m_page->silent = silent; }
    void setSetting(WebSetting setting, bool on) override
    {
        switch (setting) {
        case WebSetting::LocalContentCanAccessRemoteUrls:
            m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, on);
            break;
        }
    }
    void load(const QUrl& url) override { m_view->load(url); }
    void runScript(const QString& source) override
    {
        m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld);
    }
    QUrl url() const override { return m_view->url(); }

private:
    QWebEngineView* m_view;
    QuietPage* m_page;
};

// The views draw through Qt Quick's software renderer, so that adding the first view to a
// window on the screen never makes the window's native window anew for OpenGL (the window would
// vanish and come back); Chromium then composites in software.
void prepareEngine()
{
    static const bool prepared = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(prepared);
}

} // namespace

class WebEngineBrowser : public QObject, public BrowserEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARVEL_BROWSER_ENGINE_IID)
    Q_INTERFACES(tarvel::platform::BrowserEngine)
public:
    std::unique_ptr<EngineView> createView(QWidget* parent, std::function<void(bool)> loadFinished) override
    {
        prepareEngine();
        return std::make_unique<WebEngineView>(parent, std::move(loadFinished));
    }
};

} // namespace tarvel::platform

#include "WebEngineBrowser.moc"
