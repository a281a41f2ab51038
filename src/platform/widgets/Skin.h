// The skin: the colours of the MacOS-style skin and the style sheet of the skinned controls.
#pragma once

#include <QColor>
#include <QString>

namespace tarvel::platform::skin {

QColor fillColor();      // light grey 231, 231, 231
QColor borderColor();    // grey 127, 127, 127
QColor scrollBarColor(); // grey 201, 201, 201

QString styleSheet();

} // namespace tarvel::platform::skin
