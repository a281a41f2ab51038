// Strict UTF-8 validation for the texts of imported prefix files. Plain C++ with no Qt, so
// the phone.dat parser that uses it compiles alone for the fuzzer.
#pragma once

#include <string_view>

namespace tarvel::tools::prefixes {

// True when text is well-formed UTF-8: no stray continuation bytes, no truncated sequence, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace tarvel::tools::prefixes
