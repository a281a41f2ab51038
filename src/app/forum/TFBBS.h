// The forum posting window: created hidden at start-up, shown modally by the forum command;
// it writes a local page whose form posts the subject and the result table to the forum.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvel::platform {
class Browser;
class SkinForm;
} // namespace tarvel::platform

class TFBBS : public QWidget {
    Q_OBJECT
public:
    explicit TFBBS(QWidget* parent = nullptr);
    ~TFBBS() override;

    tarvel::platform::SkinForm* suiForm1;
    QWidget* suiImagePanel1;
    QLabel* Label1;
    QLineEdit* suiEdit1;
    QPushButton* suiButton4;
    tarvel::platform::Browser* CppWebBrowser1;
    // The post page's lines (GBK), assembled here before they are saved. Kept as bytes, not
    // in a text widget, so the table reaches the file unchanged.
    std::vector<std::string> Memo1;

    // The main window's texts that this window reads and writes: the table to post and the
    // table posted last. The forum command sets them before it shows the window.
    void setPostedTables(const std::string* postHtml, std::string* lastPostedHtml);

    // Shows the window application-modal and returns when it has been closed (hidden).
    void ShowModal();

    void suiButton4Click();
    void FormClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // True where a click lands on the window's own surface rather than on a control.
    bool onSurface(const QPoint& pos) const;

    const std::string* m_postHtml = nullptr;
    std::string* m_lastPostedHtml = nullptr;
    QEventLoop* m_modalLoop = nullptr;
    bool m_surfacePressed = false;
};

// The one forum window of the process.
extern TFBBS* FBBS;
