// The lookup key of one input line: empty, or at least 11 bytes beginning with "1".
#pragma once

#include <string>

namespace tarvel::core {

std::string NormalizeNumber(const std::string& line);

// The first 7 bytes of a key: the unit of the prefix table.
std::string prefixOf(const std::string& key);

} // namespace tarvel::core
