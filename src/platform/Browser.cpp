// Browser page that can keep quiet, and navigation to addresses or local files.
#include "Browser.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>

namespace tarvel::platform {

class BrowserPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // Read on each script dialog, so changing it takes effect for the next alert, confirm or
    // prompt without reloading.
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
        // While silent, a confirm answers false at once, as a Cancel would, and nothing is shown.
        return silent ? false : QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                          QString* result) override
    {
        // While silent, a prompt returns false and leaves result untouched.
        return silent ? false : QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }
};

Browser::Browser(QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new BrowserPage(this))
{
    setPage(m_page);
    // The page's loadFinished is relayed as documentComplete, with the same success flag.
    connect(m_page, &QWebEnginePage::loadFinished, this, &Browser::documentComplete);
}

void Browser::setSilent(bool silent)
{
    m_page->silent = silent;
}

bool Browser::silent() const
{
    return m_page->silent;
}

void Browser::navigate(const QString& address)
{
    // An absolute path such as /tmp/a.html becomes a file URL. Anything else, including a relative
    // path, is parsed as an address.
    const QUrl url = QFileInfo(address).isAbsolute() ? QUrl::fromLocalFile(address) : QUrl(address);
    load(url);
}

} // namespace tarvel::platform
