// Skin colours and the style sheet that draws buttons, edits, lists and scroll bars.
#include "Skin.h"

namespace tarvel::platform::skin {

QColor fillColor()
{
    // Matches the status bar background in styleSheet; the sheet repeats these colours as
    // literals, so a change here must be made there too.
    return QColor(231, 231, 231);
}

QColor borderColor()
{
    // The grey of the borders of edits, lists, buttons, the header underline and the scroll-bar
    // parts in the sheet.
    return QColor(127, 127, 127);
}

QColor scrollBarColor()
{
    // The groove colour of the vertical scroll bar in the sheet.
    return QColor(201, 201, 201);
}

QString styleSheet()
{
    // Only the vertical scroll bar is styled. Its 16-pixel top and bottom margins hold the arrow
    // buttons, which subcontrol-origin: margin places there, and the transparent add-page and
    // sub-page let the groove colour show around the handle. Header sections draw only right and
    // bottom lines, so neighbours share one divider.
    return QStringLiteral(R"(
QPlainTextEdit, QTreeView, QLineEdit {
    border: 1px solid rgb(127, 127, 127);
    background: white;
    color: black;
}
QLineEdit { padding: 0 2px; }
QPushButton {
    border: 1px solid rgb(127, 127, 127);
    border-radius: 5px;
    color: black;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.5 #f0f0f0, stop:1 #d8d8d8);
}
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f9ff, stop:1 #c8dcf4); }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #a9c8ef, stop:1 #7aa7e0); }
QPushButton:disabled { color: rgb(150, 150, 150); }
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e4e4e4);
    border: none;
    border-right: 1px solid rgb(200, 200, 200);
    border-bottom: 1px solid rgb(127, 127, 127);
    padding: 2px 4px;
    color: black;
}
QScrollBar:vertical {
    background: rgb(201, 201, 201);
    width: 16px;
    margin: 16px 0 16px 0;
}
QScrollBar::handle:vertical {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #f8f8f8, stop:1 #d4d4d4);
    border: 1px solid rgb(127, 127, 127);
    border-radius: 6px;
    min-height: 20px;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    background: rgb(220, 220, 220);
    border: 1px solid rgb(127, 127, 127);
    height: 15px;
    subcontrol-origin: margin;
}
QScrollBar::add-line:vertical { subcontrol-position: bottom; }
QScrollBar::sub-line:vertical { subcontrol-position: top; }
QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 5px; height: 5px; background: rgb(90, 90, 90); }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QStatusBar { background: rgb(231, 231, 231); color: black; }
QStatusBar QLabel { color: black; padding-left: 2px; }
)");
}

} // namespace tarvel::platform::skin
