// Browser page that can keep quiet, the engine's view made after the first paint, navigation
// to addresses or local files, and the script that stands in for the body element's scroll
// property.
#include "Browser.h"

#include <QChildEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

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
    : QWidget(parent)
{
    // The engine's view draws through OpenGL. When the first widget that does is added to a
    // window already on the screen, Qt makes the window's native window anew for OpenGL, and the
    // window vanishes and comes back. A hidden OpenGL widget, there from the start, has the
    // window made for OpenGL when it is first shown. Only windowing systems have native windows
    // to make anew (and OpenGL widgets); the offscreen platform has neither.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
        auto* openGlFromTheStart = new QOpenGLWidget(this);
        openGlFromTheStart->hide();
    }
}

void Browser::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // This paint is part of the window's drawing, which goes to the screen when the paint
    // ends; the engine is started after that, from the event loop.
    if (m_view == nullptr && !m_creationQueued) {
        m_creationQueued = true;
        QMetaObject::invokeMethod(this, &Browser::createView, Qt::QueuedConnection);
    }
}

void Browser::createView()
{
    if (m_view != nullptr) {
        return;
    }
    m_view = new QWebEngineView(this);
    m_page = new BrowserPage(m_view);
    m_page->silent = m_silent;
    for (const auto& [attribute, on] : m_attributes) {
        m_page->settings()->setAttribute(attribute, on);
    }
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &Browser::documentComplete);
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    if (m_outOfTabOrder) {
        leaveTabOrder(m_view);
        m_view->installEventFilter(this);
    }
    m_view->show();
    Q_EMIT viewCreated();
    if (m_waitingAddress) {
        const QString address = *std::exchange(m_waitingAddress, std::nullopt);
        navigate(address);
    }
}

QWebEnginePage* Browser::page() const
{
    return m_page;
}

QUrl Browser::url() const
{
    return m_view != nullptr ? m_view->url() : QUrl();
}

void Browser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view != nullptr) {
        m_view->setGeometry(rect());
    }
}

void Browser::keepOutOfTabOrder()
{
    m_outOfTabOrder = true;
    leaveTabOrder(this);
    if (m_view != nullptr) {
        leaveTabOrder(m_view);
        for (QWidget* child : m_view->findChildren<QWidget*>()) {
            leaveTabOrder(child);
        }
        m_view->installEventFilter(this);
    }
}

void Browser::leaveTabOrder(QWidget* widget) const
{
    if (widget->focusPolicy() & Qt::TabFocus) {
        widget->setFocusPolicy(Qt::ClickFocus);
    }
}

bool Browser::eventFilter(QObject* watched, QEvent* event)
{
    // A surface is polished once it is complete, after it has set its own focus policy.
    if (watched == m_view && m_outOfTabOrder && event->type() == QEvent::ChildPolished) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            leaveTabOrder(child);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Browser::setSilent(bool silent)
{
    m_silent = silent;
    if (m_page != nullptr) {
        m_page->silent = silent;
    }
}

bool Browser::silent() const
{
    return m_silent;
}

void Browser::setWebAttribute(QWebEngineSettings::WebAttribute attribute, bool on)
{
    m_attributes.emplace_back(attribute, on);
    if (m_page != nullptr) {
        m_page->settings()->setAttribute(attribute, on);
    }
}

void Browser::navigate(const QString& address)
{
    if (m_view == nullptr) {
        m_waitingAddress = address;
        return;
    }
    const QUrl url = QFileInfo(address).isAbsolute() ? QUrl::fromLocalFile(address) : QUrl(address);
    m_view->load(url);
}

void Browser::hideScrollBars()
{
    if (m_page != nullptr) {
        m_page->runJavaScript(kHideScrollBars, QWebEngineScript::ApplicationWorld);
    }
}

} // namespace tarvel::platform
