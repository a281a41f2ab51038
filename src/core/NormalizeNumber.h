// The lookup key of one input line: empty, or at least 11 bytes beginning with "1".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::core {

// Whether byte c ends a key: a control character other than tab, 0x00-0x08, 0x0B, 0x0C,
// 0x0E-0x1F or 0x7F. No GBK or UTF-8 character holds such a byte. A tab stays, as it always has
// (a row pasted from a spreadsheet), and so does a carriage return, which never reaches a key:
// it ends the line in the input list and in tarvel-lookup alike.
inline bool endsKey(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

// The bytes of text before the first one that ends a key.
inline std::size_t keyLength(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && !endsKey(text[n])) {
        ++n;
    }
    return n;
}

// The line from its first "1" (empty when fewer than 3 bytes are left) up to a byte that ends
// a key, padded with zeros to 11 bytes; a number written in groups there, "1XY S DDDD S DDDD"
// with S one space or one dash (WrittenForms.h), is its 11 digits.
std::string NormalizeNumber(const std::string& line);

// The first 7 bytes of a key: the unit of the prefix table.
std::string prefixOf(const std::string& key);

} // namespace tarvel::core
