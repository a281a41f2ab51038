// The engine's module loaded once, the engine's view made after the first paint, navigation to
// addresses or local files, and the script that stands in for the body element's scroll
// property.
#include "Browser.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QUrl>

#include <cstdio>
#include <utility>

QT_BEGIN_NAMESPACE
// Qt Gui's own, declared as Qt WebEngine declares it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tarvel::platform {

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

// The module beside the program (the build folder), else in the program's library folder
// (installed: bin/../lib/tarvel/plugins). Loaded at the first call; null, said once on standard
// error, when it cannot be.
BrowserEngine* engine()
{
    static BrowserEngine* loaded = [] {
        const QString name = QStringLiteral("tarvel-browser.so");
        const QDir programFolder(QCoreApplication::applicationDirPath());
        QString path = programFolder.filePath(name);
        if (!QFileInfo::exists(path)) {
            path = QDir::cleanPath(
                programFolder.filePath(QStringLiteral(TARVEL_BROWSER_ENGINE_DIR) + QLatin1Char('/') + name));
        }
        // The engine expects what a program that links it gets before its application object
        // is made: a shared OpenGL context (Qt::AA_ShareOpenGLContexts). Made here, after the
        // window is on the screen, it costs the start nothing.
        if (qt_gl_global_share_context() == nullptr) {
            auto* shared = new QOpenGLContext(QCoreApplication::instance());
            shared->create();
            qt_gl_set_global_share_context(shared);
        }
        QPluginLoader loader(path);
        auto* found = qobject_cast<BrowserEngine*>(loader.instance());
        if (found == nullptr) {
            std::fprintf(stderr, "Tarvel: the web panel cannot start: %s\n", qPrintable(loader.errorString()));
        }
        return found;
    }();
    return loaded;
}

} // namespace

Browser::Browser(QWidget* parent)
    : QWidget(parent)
{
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
    if (m_view != nullptr || engine() == nullptr) {
        return;
    }
    m_engineView = engine()->createView(this, [this](bool ok) { Q_EMIT documentComplete(ok); });
    m_view = m_engineView->widget();
    m_engineView->setSilent(m_silent);
    for (const auto& [setting, on] : m_settings) {
        m_engineView->setSetting(setting, on);
    }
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

QWidget* Browser::view() const
{
    return m_view;
}

QObject* Browser::page() const
{
    return m_engineView != nullptr ? m_engineView->page() : nullptr;
}

QUrl Browser::url() const
{
    return m_engineView != nullptr ? m_engineView->url() : QUrl();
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
    if (m_engineView != nullptr) {
        m_engineView->setSilent(silent);
    }
}

bool Browser::silent() const
{
    return m_silent;
}

void Browser::setWebAttribute(WebSetting setting, bool on)
{
    m_settings.emplace_back(setting, on);
    if (m_engineView != nullptr) {
        m_engineView->setSetting(setting, on);
    }
}

void Browser::navigate(const QString& address)
{
    if (m_engineView == nullptr) {
        m_waitingAddress = address;
        return;
    }
    const QUrl url = QFileInfo(address).isAbsolute() ? QUrl::fromLocalFile(address) : QUrl(address);
    m_engineView->load(url);
}

void Browser::hideScrollBars()
{
    if (m_engineView != nullptr) {
        m_engineView->runScript(kHideScrollBars);
    }
}

} // namespace tarvel::platform
