// Texts from outside shown to people (a file name, a value of the settings file): control
// characters written as escapes, so that no such text breaks a message line or reaches a
// terminal as a command.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::platform {

// utf8 with its control characters escaped: LF, CR and tab as \n, \r and \t, the other bytes
// below 0x20 and DEL as \xHH, and the C1 controls (U+0080 to U+009F) as \uHHHH. Everything else,
// a byte that is no UTF-8 included, stays as it is.
std::string escapeControls(std::string_view utf8);

} // namespace tarvel::platform
