// Enter and Return press the push button that has the keyboard, as they do on the system's
// windows; Qt leaves that to dialogs' default buttons.
#pragma once

class QWidget;

namespace tarvel::platform {

// For every push button inside window at the time of the call.
void pressButtonsOnEnter(QWidget& window);

} // namespace tarvel::platform
