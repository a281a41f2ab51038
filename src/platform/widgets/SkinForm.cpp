// Frame drawing, title-bar buttons, and moving and resizing a frameless window.
#include "SkinForm.h"

#include "DockLayout.h"
#include "Skin.h"
#include "platform/text/Gbk.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace tarvel::platform {

// A child widget covering its window: it paints the title bar and frame, docks the content below
// the title, and, as an event filter, moves and resizes the frameless window.
SkinForm::SkinForm(QWidget* window)
    : QWidget(window)
    , m_window(window)
    , m_layout(new DockLayout(this))
    , m_caption(new QLabel(this))
    , m_controlBox(makeButton("controlBox", tr("Menu")))
    , m_close(makeButton("closeButton", tr("Close")))
    , m_maximize(makeButton("maximizeButton", tr("Maximize")))
    , m_minimize(makeButton("minimizeButton", tr("Minimize")))
    , m_systemMenu(new QMenu(this))
{
    // Without the system frame, nothing else draws a title or border or lets the window be moved
    // or resized; paintEvent, the buttons and eventFilter take that over.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    // The top margin keeps docked content out of the title band, which paintEvent fills and
    // resizeEvent fills with buttons and caption.
    m_layout->setContentsMargins(0, kTitleHeight, 0, 0);

    QFont titleFont(QStringLiteral("Tahoma"), 8);
    titleFont.setBold(true);
    m_caption->setObjectName(QStringLiteral("title"));
    m_caption->setFont(titleFont);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Mouse events pass through the caption label to the form, so a press on the title text still
    // counts as on the title and drags the window.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_controlBox->setText(QStringLiteral("\u2261"));
    m_close->setText(QStringLiteral("\u00d7"));
    m_maximize->setText(QStringLiteral("+"));
    m_minimize->setText(QStringLiteral("\u2013"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { background: #ff6159; border: 1px solid #c0392b; "
                                          "border-radius: 7px; color: #4d0000; font-weight: bold; }"));
    m_maximize->setStyleSheet(QStringLiteral("QToolButton { background: #28c940; border: 1px solid #1a9e30; "
                                             "border-radius: 7px; color: #003300; font-weight: bold; }"));
    m_minimize->setStyleSheet(QStringLiteral("QToolButton { background: #ffbd2e; border: 1px solid #d4961c; "
                                             "border-radius: 7px; color: #4d3300; font-weight: bold; }"));
    m_controlBox->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; "
                                               "color: rgb(60, 60, 60); font-weight: bold; }"));

    QAction* restore = m_systemMenu->addAction(tr("Restore"));
    // The first window entry marks where addMenuCommand inserts commands, above the window
    // entries.
    m_windowEntries = restore;
    QAction* minimize = m_systemMenu->addAction(tr("Minimize"));
    QAction* maximize = m_systemMenu->addAction(tr("Maximize"));
    m_systemMenu->addSeparator();
    QAction* close = m_systemMenu->addAction(tr("Close"));
    connect(restore, &QAction::triggered, m_window, &QWidget::showNormal);
    connect(minimize, &QAction::triggered, m_window, &QWidget::showMinimized);
    connect(maximize, &QAction::triggered, m_window, &QWidget::showMaximized);
    connect(close, &QAction::triggered, m_window, &QWidget::close);
    connect(m_controlBox, &QToolButton::clicked, this,
            [this] { m_systemMenu->popup(m_controlBox->mapToGlobal(QPoint(0, m_controlBox->height()))); });
    connect(m_close, &QToolButton::clicked, m_window, &QWidget::close);
    connect(m_maximize, &QToolButton::clicked, this, &SkinForm::toggleMaximized);
    connect(m_minimize, &QToolButton::clicked, m_window, &QWidget::showMinimized);

    setMouseTracking(true);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // The application-wide filter is needed because presses near the edges land on child widgets;
    // eventFilter keeps only mouse events of widgets in this window.
    qApp->installEventFilter(this);
}

QAction* SkinForm::addMenuCommand(const QString& text)
{
    // The first command adds a separator before the window entries, and each command goes just
    // before it: adding A then B gives A, B, separator, Restore.
    if (m_commandsEnd == nullptr) {
        m_commandsEnd = m_systemMenu->insertSeparator(m_windowEntries);
    }
    auto* action = new QAction(text, m_systemMenu);
    m_systemMenu->insertAction(m_commandsEnd, action);
    return action;
}

QToolButton* SkinForm::makeButton(const char* name, const QString& tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(14, 14);
    return button;
}

void SkinForm::setCaption(const std::string& caption)
{
    m_caption->setText(gbk::toUnicode(caption));
}

std::string SkinForm::caption() const
{
    return gbk::fromUnicode(m_caption->text());
}

void SkinForm::toggleMaximized()
{
    if (m_window->isMaximized()) {
        m_window->showNormal();
    } else {
        m_window->showMaximized();
    }
}

void SkinForm::updateButtons()
{
    // Only the maximise button's tooltip follows the window state; eventFilter calls this on each
    // state change.
    m_maximize->setToolTip(m_window->isMaximized() ? tr("Restore") : tr("Maximize"));
}

void SkinForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Centres the 14-pixel buttons in the title band. They step 18 pixels in from the right: at
    // width 400, close starts at x 380, maximise at 362 and minimise at 344.
    const int top = (kTitleHeight - 14) / 2;
    m_controlBox->move(4, top);
    m_close->move(width() - 20, top);
    m_maximize->move(width() - 38, top);
    m_minimize->move(width() - 56, top);
    // The caption spans x 60 to 60 pixels short of the right edge, clear of the buttons, and has
    // zero width on a form narrower than 120.
    m_caption->setGeometry(60, 0, std::max(0, width() - 120), kTitleHeight);
}

void SkinForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), skin::fillColor());
    QLinearGradient title(0, 0, 0, kTitleHeight);
    title.setColorAt(0, QColor(248, 248, 248));
    title.setColorAt(1, QColor(212, 212, 212));
    p.fillRect(QRect(0, 0, width(), kTitleHeight), title);
    p.setPen(skin::borderColor());
    // Shrunk by one pixel so the 1-pixel frame lies on the last column and row inside the form.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

Qt::Edges SkinForm::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    // A maximised window has no resize edges, so presses never start a resize there and hovering
    // shows the arrow.
    if (m_window->isMaximized()) {
        return edges;
    }
    if (pos.x() < kGrip) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= width() - kGrip) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < kGrip) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= height() - kGrip) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

bool SkinForm::eventFilter(QObject* watched, QEvent* event)
{
    // The window's own events only keep the form its size and the tooltip current; returning false
    // lets the window handle them as usual.
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
        } else if (event->type() == QEvent::WindowStateChange) {
            updateButtons();
        }
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The application filter sees every object; only mouse events of widgets in this window go on.
    if (widget == nullptr || widget->window() != m_window) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    // Positions are taken in the form's coordinates whatever widget got the event, so a press on a
    // child inside the grip band resizes too; only a press on the form itself counts as on the
    // title.
    const QPoint local = mapFromGlobal(global);
    const bool onTitle = widget == this && local.y() < kTitleHeight;

    switch (type) {
    case QEvent::MouseButtonDblClick:
        // A left double-click on the title band, off the resize edges, toggles maximised and is
        // consumed.
        if (onTitle && mouse->button() == Qt::LeftButton && edgesAt(local) == Qt::Edges()) {
            toggleMaximized();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        const Qt::Edges edges = edgesAt(local);
        QWindow* handle = m_window->windowHandle();
        if (edges != Qt::Edges()) {
            // The platform's own resize is tried first; with no window handle, or when the
            // platform declines, the drag is done by hand from the recorded start. The press is
            // consumed either way.
            if (handle == nullptr || !handle->startSystemResize(edges)) {
                m_drag = Drag::Resize;
                m_dragEdges = edges;
                m_dragStartGlobal = global;
                m_dragStartGeometry = m_window->geometry();
            }
            return true;
        }
        if (onTitle) {
            if (m_window->isMaximized()) {
                return true;
            }
            if (handle == nullptr || !handle->startSystemMove()) {
                m_drag = Drag::Move;
                m_dragStartGlobal = global;
                m_dragStartGeometry = m_window->geometry();
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (m_drag == Drag::None) {
            // With no button held, the cursor shows the shape for the edges under it: one diagonal
            // for the left-top and right-bottom corners, the other for the remaining two, and
            // horizontal or vertical for single edges.
            if (mouse->buttons() == Qt::NoButton) {
                const Qt::Edges edges = edgesAt(local);
                Qt::CursorShape shape = Qt::ArrowCursor;
                if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
                    shape = Qt::SizeFDiagCursor;
                } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
                    shape = Qt::SizeBDiagCursor;
                } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
                    shape = Qt::SizeHorCursor;
                } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
                    shape = Qt::SizeVerCursor;
                }
                if (shape == Qt::ArrowCursor) {
                    m_window->unsetCursor();
                } else {
                    m_window->setCursor(shape);
                }
            }
            return false;
        }
        // A manual drag applies the whole movement since the press to the start geometry, so each
        // move sets the window afresh.
        const QPoint delta = global - m_dragStartGlobal;
        if (m_drag == Drag::Move) {
            m_window->move(m_dragStartGeometry.topLeft() + delta);
            return true;
        }
        QRect g = m_dragStartGeometry;
        const QSize minimum = m_window->minimumSize();
        // Each grabbed edge follows the pointer but stops at the minimum size; the +1 and -1 come
        // from QRect's inclusive right and bottom. Example: left 100, right 499, minimum width
        // 150, dragged 300 right: the cap 499 + 1 - 150 = 350 beats 400, leaving width 150.
        if (m_dragEdges & Qt::LeftEdge) {
            g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - minimum.width()));
        }
        if (m_dragEdges & Qt::RightEdge) {
            g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width() - 1));
        }
        if (m_dragEdges & Qt::TopEdge) {
            g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - minimum.height()));
        }
        if (m_dragEdges & Qt::BottomEdge) {
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height() - 1));
        }
        m_window->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Only a manual drag ends here; a system move or resize never set m_drag, so its release
        // passes on.
        if (m_drag != Drag::None && mouse->button() == Qt::LeftButton) {
            m_drag = Drag::None;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace tarvel::platform
