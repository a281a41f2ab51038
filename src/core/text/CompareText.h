// The text comparison by which the result list sorts, and the counts order their names:
// bytes as unsigned values, only the ASCII letters a-z folded to A-Z; a text sorts after every
// beginning of itself.
#pragma once

#include <string_view>

namespace tarvel::core {

int compareText(std::string_view a, std::string_view b);

} // namespace tarvel::core
