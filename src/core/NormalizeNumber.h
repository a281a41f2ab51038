// The lookup key of one input line: empty, or at least 11 bytes beginning with "1".
#pragma once

#include <string>

namespace tarvel::core {

// The line from its first "1" (empty when fewer than 3 bytes are left), padded with zeros to
// 11 bytes; a number written in groups there, "1XY S DDDD S DDDD" with S one space or one
// dash (WrittenForms.h), is its 11 digits.
std::string NormalizeNumber(const std::string& line);

// The first 7 bytes of a key: the unit of the prefix table.
std::string prefixOf(const std::string& key);

} // namespace tarvel::core
