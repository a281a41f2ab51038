// The web panel on the real main window and the real browser engine: the bundled product
// page without scroll bars, documents whose body is left alone, and the silent browser.
#include "WebTestSupport.h"

#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/Maker.h"
#include "app/TFMain.h"
#include "app/forum/TFBBS.h"
#include "platform/browser/Browser.h"
#include "platform/widgets/SkinForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>

using namespace tarvel;

namespace {

// How many elements carry a scroll attribute, then the body's tag, scroll and inline overflow.
const QString kBodyState =
    QStringLiteral("(function () { var b = document.body; return document.querySelectorAll('[scroll]').length + '|' +"
                   " (b ? b.tagName + '|' + b.getAttribute('scroll') + '|' + b.style.overflow : 'none'); })()");

// Waits until the browser shows an HTML page whose scroll bars the document-complete handler
// turned off.
bool pageShownWithoutScrollBars(platform::Browser& browser)
{
    return QTest::qWaitFor(
        [&] { return webtest::evaluateText(browser, kBodyState) == QStringLiteral("1|BODY|no|hidden"); }, 20000);
}

// Counts the paints each of some widgets receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* w : widgets) {
            m_paints[w] = 0;
            w->installEventFilter(this);
        }
    }
    bool allPainted() const
    {
        return std::all_of(m_paints.begin(), m_paints.end(), [](const auto& p) { return p.second > 0; });
    }
    bool anyPainted() const
    {
        return std::any_of(m_paints.begin(), m_paints.end(), [](const auto& p) { return p.second > 0; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints[watched];
        }
        return false;
    }

private:
    std::map<QObject*, int> m_paints;
};

int webEngineViews()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return static_cast<int>(
        std::count_if(widgets.begin(), widgets.end(), [](QWidget* w) { return qobject_cast<QWebEngineView*>(w); }));
}

class WebPanel : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        m_server.get("/tall", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><body><div style='height:5000px;width:5000px'>tall</div></body></html>",
                            "text/html");
        });
        m_server.get("/frames", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><frameset rows='50%,50%'><frame src='/tall'><frame src='/tall'></frameset></html>",
                            "text/html");
        });
        m_server.get("/iframe", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><body><iframe src='/tall'></iframe><iframe src='/tall'></iframe></body></html>",
                            "text/html");
        });
        m_server.get("/xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<?xml version='1.0'?><root><item>1</item></root>", "application/xml");
        });
        m_server.get("/dialogs", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><body onload=\"alert('a'); confirm('c'); prompt('p')\">x</body></html>",
                            "text/html");
        });
        m_server.start();
        MainWindowFixture::SetUp();
    }

    QString address(const char* path) const
    {
        return QString::fromStdString(m_server.base()) + QString::fromLatin1(path);
    }

    // Opens an address and waits until the browser reports the document complete.
    bool load(platform::Browser& browser, const QString& url)
    {
        QSignalSpy complete(&browser, &platform::Browser::documentComplete);
        browser.navigate(url);
        return QTest::qWaitFor([&] { return !complete.isEmpty() && browser.url() == QUrl(url); }, 20000);
    }

    bool productPageShown() { return pageShownWithoutScrollBars(*form->CppWebBrowser1); }

private:
    testsupport::LoopbackServer m_server;
};

// The window as it is made at start-up: created, then shown.
class WebPanelAtStart : public testsupport::MainWindowFixture {
protected:
    WebPanelAtStart() { keepWindowHidden(); }
};

} // namespace

// The browser engine takes far longer to start than the window: the window is shown and drawn
// first, and the panel's engine view is made after that, from the event loop, and opens the
// product page then.
TEST_F(WebPanelAtStart, TheWindowIsDrawnBeforeTheBrowserIsMade)
{
    platform::Browser& browser = *form->CppWebBrowser1;
    EXPECT_EQ(browser.objectName(), QStringLiteral("CppWebBrowser1"));
    EXPECT_TRUE(browser.silent());
    EXPECT_EQ(browser.view(), nullptr);
    EXPECT_EQ(webEngineViews(), 0);
    // Waiting is not enough: a window that is never drawn never starts the engine.
    QTest::qWait(300);
    EXPECT_EQ(webEngineViews(), 0);

    PaintCounter paints({form->suiForm1, form->LVUsers->viewport(), form->Panel1, &browser});
    bool drawnBeforeView = false;
    QObject::connect(&browser, &platform::Browser::viewCreated, [&] { drawnBeforeView = paints.allPainted(); });
    form->show();
    EXPECT_EQ(webEngineViews(), 0);
    EXPECT_FALSE(paints.anyPainted());

    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.view() != nullptr; }, 20000));
    EXPECT_TRUE(drawnBeforeView);
    EXPECT_EQ(webEngineViews(), 1);
    EXPECT_EQ(browser.view()->parentWidget(), &browser);
    EXPECT_TRUE(browser.view()->isVisible());
    EXPECT_EQ(browser.view()->geometry(), QRect(0, 0, 369, 69));

    ASSERT_TRUE(pageShownWithoutScrollBars(browser));
    EXPECT_EQ(browser.url(), QUrl(QStringLiteral("qrc:/tarvel/web/product.html")));
    // The view follows the panel as the window is resized.
    form->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.view()->geometry(), QRect(QPoint(0, 0), form->Panel1->size()));
    EXPECT_EQ(browser.view()->width(), 1000 - 488 - 7);
    EXPECT_EQ(webEngineViews(), 1);
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(WebPanel, ShowsTheProductPageSilentlyWithoutScrollBars)
{
    EXPECT_TRUE(form->CppWebBrowser1->silent());
    ASSERT_TRUE(productPageShown());
    platform::Browser& browser = *form->CppWebBrowser1;
    EXPECT_EQ(browser.url(), QUrl(QStringLiteral("qrc:/tarvel/web/product.html")));
    EXPECT_EQ(webtest::evaluateText(browser, QStringLiteral("document.title")), QStringLiteral("Tarvel"));
    EXPECT_TRUE(webtest::evaluateText(browser, QStringLiteral("document.body.innerText"))
                    .contains(QString::fromLatin1(maker::kSiteUrl)));
    EXPECT_EQ(webtest::evaluateText(browser, QStringLiteral("getComputedStyle(document.body).overflow")),
              QStringLiteral("hidden"));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(WebPanel, BodyScrollIsSetOnlyOnHtmlBodies)
{
    ASSERT_TRUE(productPageShown());
    struct Case {
        const char* path;
        QString body;
    };
    const Case cases[] = {
        {"/tall", QStringLiteral("1|BODY|no|hidden")},
        // Each frame completes too; only the top document's body is set.
        {"/iframe", QStringLiteral("1|BODY|no|hidden")},
        {"/frames", QStringLiteral("0|FRAMESET|null|")},
        // The engine shows an XML document through a viewer of its own: nothing is set in it.
        {"/xml", QStringLiteral("0|")},
    };
    platform::Browser& browser = *form->CppWebBrowser1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(load(browser, address(c.path)));
        EXPECT_TRUE(webtest::evaluateText(browser, kBodyState).startsWith(c.body))
            << webtest::evaluateText(browser, kBodyState).toStdString();
    }
    ASSERT_TRUE(load(browser, address("/iframe")));
    EXPECT_EQ(
        webtest::evaluateText(browser, QStringLiteral("Array.from(document.querySelectorAll('iframe')).map("
                                                      "f => String(f.contentDocument.body.getAttribute('scroll')))"
                                                      ".join()")),
        QStringLiteral("null,null"));
    EXPECT_TRUE(testsupport::dialogs().boxes.empty());
}

TEST_F(WebPanel, OnlyTheSilentBrowserKeepsPageDialogsQuiet)
{
    TFBBS forum;
    forum.show();
    struct Case {
        const char* name;
        platform::Browser* browser;
        int dialogs;
    };
    const Case cases[] = {
        {"web panel", form->CppWebBrowser1, 0},
        {"forum window", forum.CppWebBrowser1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        // Dismisses every box the page raises, so a loud browser cannot stall the test.
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++shown;
                box->reject();
            }
        });
        dismiss.start(20);
        ASSERT_TRUE(load(*c.browser, address("/dialogs")));
        EXPECT_EQ(shown, c.dialogs);
    }
}
