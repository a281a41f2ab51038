// Tab order over QWidget::setTabOrder; one stop for a radio group by focus policies that follow
// the checked button (Qt alone would stop at every button of the group).
#include "TabOrder.h"

#include <QRadioButton>

#include <memory>
#include <vector>

namespace tarvel::platform {

void setTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

void makeOneTabStop(std::initializer_list<QRadioButton*> buttons)
{
    auto group = std::make_shared<std::vector<QRadioButton*>>(buttons);
    const auto update = [group] {
        QRadioButton* stop = group->front();
        for (QRadioButton* button : *group) {
            if (button->isChecked()) {
                stop = button;
            }
        }
        // Click focus only for the others: a click still gives them the keyboard, and the
        // arrow keys reach them whatever their policy.
        for (QRadioButton* button : *group) {
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    for (QRadioButton* button : buttons) {
        QObject::connect(button, &QRadioButton::toggled, button, update);
    }
    update();
}

} // namespace tarvel::platform
