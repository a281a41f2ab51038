// A key filter on each push button of a window.
#include "EnterKey.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tarvel::platform {
namespace {

class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries the keypad modifier; any other modifier is a different key.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        // A held key presses once: a command that runs long must not be started again by the
        // key's repeats.
        if (!key->isAutoRepeat()) {
            static_cast<QPushButton*>(watched)->click();
        }
        return true;
    }
};

} // namespace

void pressButtonsOnEnter(QWidget& window)
{
    auto* filter = new EnterPressesButton(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
    }
}

} // namespace tarvel::platform
