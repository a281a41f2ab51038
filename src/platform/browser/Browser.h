// The embedded browser: a Qt WebEngine view with the operations the system uses (quiet mode,
// navigation, the document-complete event and the body's scroll setting).
#pragma once

#include <QWebEngineView>

namespace tarvel::platform {

class BrowserPage;

class Browser : public QWebEngineView {
    Q_OBJECT
public:
    explicit Browser(QWidget* parent = nullptr);

    // A silent browser shows no dialog boxes of its own: script alerts, confirmations and
    // prompts, and file choosers, are answered as if dismissed.
    void setSilent(bool silent);
    bool silent() const;

    // Opens an address (or a plain local file path); returns at once.
    void navigate(const QString& address);

    // Turns the scroll bars of the top document off: its body gets scroll="no" and hidden
    // overflow. A document that is not HTML, or whose body is a frameset, is left alone.
    // Runs asynchronously; scripts given to the page later run after it.
    void hideScrollBars();

    // Keeps the view out of the window's Tab order; a click still gives it the keyboard. The
    // engine makes its drawing surface a Tab stop whenever it creates one, so the setting
    // holds for every surface it makes.
    void keepOutOfTabOrder();

Q_SIGNALS:
    // The top document has finished loading (ok is false for a failed load).
    void documentComplete(bool ok);

protected:
    bool event(QEvent* event) override;

private:
    void leaveTabOrder(QWidget* widget) const;

    BrowserPage* m_page;
    bool m_outOfTabOrder = false;
};

} // namespace tarvel::platform
