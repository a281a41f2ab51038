// The text comparison by which the result list sorts: bytes as unsigned values, only the
// ASCII letters a-z folded to A-Z; a text sorts after every beginning of itself.
#pragma once

#include <string_view>

namespace tarvel::results {

int compareText(std::string_view a, std::string_view b);

} // namespace tarvel::results
