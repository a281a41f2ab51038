// The skinned window frame: it fills a frameless window, draws the border and a 20-pixel
// title bar with the control box, close, maximise and minimise buttons, moves the window by
// its title and resizes it from its edges. Controls dock into the area below the title.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <string>

class QLabel;
class QToolButton;
class QAction;
class QMenu;

namespace tarvel::platform {

class DockLayout;

class SkinForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 20;
    static constexpr int kGrip = 4; // pixels at each edge that resize the window

    explicit SkinForm(QWidget* window);

    void setCaption(const std::string& caption);
    std::string caption() const;
    QLabel* captionLabel() const { return m_caption; }
    DockLayout* dockLayout() const { return m_layout; }

    QToolButton* controlBoxButton() const { return m_controlBox; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* maximizeButton() const { return m_maximize; }
    QToolButton* minimizeButton() const { return m_minimize; }
    QMenu* systemMenu() const { return m_systemMenu; }
    // A command of the program in the control box's menu: above the window's own entries,
    // after the commands added before it.
    QAction* addMenuCommand(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeButton(const char* name, const QString& tip);
    void toggleMaximized();
    Qt::Edges edgesAt(const QPoint& localPos) const;
    void updateButtons();

    QWidget* m_window;
    DockLayout* m_layout;
    QLabel* m_caption;
    QToolButton* m_controlBox;
    QToolButton* m_close;
    QToolButton* m_maximize;
    QToolButton* m_minimize;
    QMenu* m_systemMenu;
    QAction* m_windowEntries = nullptr; // the first of the window's own entries
    QAction* m_commandsEnd = nullptr;   // the separator after the program's commands

    enum class Drag { None, Move, Resize };
    Drag m_drag = Drag::None;
    Qt::Edges m_dragEdges;
    QPoint m_dragStartGlobal;
    QRect m_dragStartGeometry;
};

} // namespace tarvel::platform
