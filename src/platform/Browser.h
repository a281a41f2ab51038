// The embedded browser: a Qt WebEngine view with the operations the system uses.
#pragma once

#include <QWebEngineView>

namespace tarvel::platform {

class BrowserPage;

class Browser : public QWebEngineView {
    Q_OBJECT
public:
    explicit Browser(QWidget* parent = nullptr);

    // A silent browser shows no dialog boxes of its own (script alerts, confirmations).
    void setSilent(bool silent);
    bool silent() const;

    // Opens an address (or a plain local file path); returns at once.
    void navigate(const QString& address);

Q_SIGNALS:
    // A document has finished loading.
    void documentComplete(bool ok);

private:
    BrowserPage* m_page;
};

} // namespace tarvel::platform
