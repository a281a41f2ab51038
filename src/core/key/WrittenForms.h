// The ways people write a mobile number other than its 11 digits in a row, as the key rule and
// the extractor both take them: grouped, "138 0013 8000" or "139-1234-5678", and run together
// behind a country code, "+8613800138000" or "008613800138000".
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel::core::written {

// "1XY S DDDD S DDDD": a "1", a digit from 3 to 9, nine more digits in groups of 3, 4 and 4,
// the groups parted by one space or one dash, the same both times.
constexpr std::size_t kGroupedBytes = 13;

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isSeparator(char c)
{
    return c == ' ' || c == '-';
}

// Whether the 13 bytes at p are a grouped number.
bool isGrouped(const char* p);

// The 11 digits of the grouped number at p, written to digits.
void groupedDigits(const char* p, char* digits);

// Whether a grouped number with separator s may begin right after before (the text in front of
// it; its last 7 bytes are enough). The byte in front of the number, or in front of a country
// code "86" or "0086" and one space or dash leading it, must be neither a digit nor s behind a
// digit: otherwise the groups may as well belong to a longer number (a card, an ID, a date).
bool mayBeginAfter(std::string_view before, char s);

// Whether the key rule takes the line as a grouped number: the line from its first "1" (at
// from), less spaces and tabs at its end, is one, and may begin where it does. Its 11 digits go to digits.
bool groupedKey(std::string_view line, std::size_t from, char* digits);

} // namespace tarvel::core::written
