// Browser page that can keep quiet, navigation to addresses or local files, and the script
// that stands in for the body element's scroll property.
#include "Browser.h"

#include <QChildEvent>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace tarvel::platform {

class BrowserPage : public QWebEnginePage {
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

namespace {

// Chromium ignores the scroll attribute that older engines read, so the body's overflow is
// hidden as well; the viewport takes its scroll bars from the body's overflow. The script
// runs in the application's own world, so the page's scripts cannot redefine what it uses.
const QString kHideScrollBars = QStringLiteral(R"((function () {
    var d = document;
    if (!(d instanceof HTMLDocument)) { return false; }
    var b = d.body;
    if (!(b instanceof HTMLBodyElement)) { return false; }
    b.setAttribute('scroll', 'no');
    b.style.overflow = 'hidden';
    return true;
})())");

} // namespace

Browser::Browser(QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new BrowserPage(this))
{
    setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &Browser::documentComplete);
}

void Browser::keepOutOfTabOrder()
{
    m_outOfTabOrder = true;
    leaveTabOrder(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        leaveTabOrder(child);
    }
}

void Browser::leaveTabOrder(QWidget* widget) const
{
    if (widget->focusPolicy() & Qt::TabFocus) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
}

bool Browser::event(QEvent* event)
{
    // A surface is polished once it is complete, after it has set its own focus policy.
    if (m_outOfTabOrder && event->type() == QEvent::ChildPolished) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            leaveTabOrder(child);
        }
    }
    return QWebEngineView::event(event);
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
    const QUrl url = QFileInfo(address).isAbsolute() ? QUrl::fromLocalFile(address) : QUrl(address);
    load(url);
}

void Browser::hideScrollBars()
{
    m_page->runJavaScript(kHideScrollBars, QWebEngineScript::ApplicationWorld);
}

} // namespace tarvel::platform
