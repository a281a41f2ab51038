// Helpers of the web tests: scripts run synchronously in a browser, the forum's loopback
// server with its form posts decoded, and the modal forum window.
#pragma once

#include "support/LoopbackServer.h"

#include "platform/browser/Browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarvel::webtest {

// The script's value, run in the application's world after every script given to the page
// before it (the browser's own included); nothing on a time-out or while the browser has no
// view yet.
inline std::optional<QVariant> evaluate(platform::Browser& browser, const QString& script)
{
    auto* page = qobject_cast<QWebEnginePage*>(browser.page());
    if (page == nullptr) {
        return std::nullopt;
    }
    std::optional<QVariant> result;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [&result](const QVariant& value) { result = value; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000)) {
        return std::nullopt;
    }
    return result;
}

inline QString evaluateText(platform::Browser& browser, const QString& script)
{
    const auto value = evaluate(browser, script);
    return value ? value->toString() : QStringLiteral("<no answer>");
}

// application/x-www-form-urlencoded, decoded to the bytes the browser encoded.
inline std::map<std::string, std::string> decodeForm(const std::string& body)
{
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty()) {
            fields[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return fields;
}

// The maker's site on loopback: the forum's front page and its post address.
class ForumServer {
public:
    ForumServer()
    {
        m_server.get("/7788", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><body>forum</body></html>", "text/html");
        });
        m_server.post("/7788/postq.asp", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content("<html><body>posted</body></html>", "text/html");
        });
    }
    testsupport::LoopbackServer& server() { return m_server; }
    void start() { m_server.start(); }
    std::string base() const { return m_server.base(); }

    std::vector<testsupport::SeenRequest> requests(const std::string& method, const std::string& path) const
    {
        std::vector<testsupport::SeenRequest> seen;
        for (const auto& r : m_server.requests()) {
            if (r.method == method && r.path == path) {
                seen.push_back(r);
            }
        }
        return seen;
    }
    std::vector<testsupport::SeenRequest> posts() const { return requests("POST", "/7788/postq.asp"); }
    bool waitForPosts(size_t n) const
    {
        return QTest::qWaitFor([&] { return posts().size() >= n; }, 20000);
    }

private:
    testsupport::LoopbackServer m_server;
};

// Runs inside once window has been shown, from a queued call inside its modal loop, then
// closes the window. Install before the command that shows the window.
class WhileShown : public QObject {
public:
    WhileShown(QWidget* window, std::function<void()> inside)
        : m_window(window)
        , m_inside(std::move(inside))
    {
        window->installEventFilter(this);
    }
    bool ran() const { return m_ran; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_ran) {
            m_ran = true;
            m_window->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_inside();
                    m_window->close();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_inside;
    bool m_ran = false;
};

} // namespace tarvel::webtest
