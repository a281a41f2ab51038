// The order in which Tab visits a window's controls, and radio buttons that share one stop as a
// group of the system's radio buttons does.
#pragma once

#include <initializer_list>

class QRadioButton;
class QWidget;

namespace tarvel::platform {

// Tab visits widgets in the order given (Shift+Tab the other way).
void setTabOrder(std::initializer_list<QWidget*> widgets);

// Makes auto-exclusive radio buttons one Tab stop: Tab reaches the checked one (the first when
// none is), and the arrow keys move between them, checking the one they reach.
void makeOneTabStop(std::initializer_list<QRadioButton*> buttons);

} // namespace tarvel::platform
