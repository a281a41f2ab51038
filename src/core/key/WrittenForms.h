// The ways people write a mobile number other than its 11 digits in a row, as the key rule and
// the extractor both take them: grouped, "138 0013 8000", "139-1234-5678", "138.0013.8000" or
// "(138) 0013 8000", and run together behind a country code, "+8613800138000" or
// "008613800138000".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::core::written {

// "1XY S DDDD S DDDD": a "1", a digit from 3 to 9, nine more digits in groups of 3, 4 and 4,
// the groups parted by one space, one dash or one dot, the same both times.
constexpr std::size_t kGroupedBytes = 13;
// "(1XY) DDDD DDDD": the same with the first group in brackets, the groups parted by one space.
constexpr std::size_t kBracketedBytes = 15;

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What parts the groups of a number.
inline bool isSeparator(char c)
{
    return c == ' ' || c == '-' || c == '.';
}

// What parts a country code from the number behind it.
inline bool isLeadSeparator(char c)
{
    return c == ' ' || c == '-';
}

// Whether the 13 bytes at p are a grouped number.
bool isGrouped(const char* p);

// The 11 digits of the grouped number at p, written to digits.
void groupedDigits(const char* p, char* digits);

// Whether the 15 bytes at p are a number with its first group in brackets.
bool isBracketed(const char* p);

// The 11 digits of the bracketed number at p, written to digits.
void bracketedDigits(const char* p, char* digits);

// Whether a grouped number with separator s may begin right after before (the text in front of
// it; its last 7 bytes are enough). The byte in front of the number, or in front of a country
// code "86" or "0086" and one space or dash leading it, must be neither a digit nor s behind a
// digit: otherwise the groups may as well belong to a longer number (a card, an ID, a date).
bool mayBeginAfter(std::string_view before, char s);

// Whether the byte right behind a number, after, leaves its end open until the byte behind it
// is known: after is the number's separator s, or a decimal point. A digit behind either makes
// the number part of a longer one or of an amount ("13800138000.5", "138 0013 8000.00").
inline bool endsOpen(char after, char s)
{
    return after == s || after == '.';
}

// Whether a number with separator s (a number without groups passes '.') may end right before
// after (the text behind it; its first 2 bytes are enough): the byte behind it is no digit, and
// where it leaves the end open (endsOpen), the byte behind that is none either.
inline bool mayEndBefore(std::string_view after, char s)
{
    if (after.empty()) {
        return true;
    }
    if (isDigit(after[0])) {
        return false;
    }
    return !(endsOpen(after[0], s) && after.size() >= 2 && isDigit(after[1]));
}

// Whether the key rule takes the line as a grouped number: one begins at its first "1" (at
// from; for a bracketed number the bracket stands in front of it), may begin and end where it
// does, and line ends where the line's key does. The key then goes to key: the number's 11
// digits, followed by the rest of the line from the byte after its last group ("138 0013
// 8000\tZhang San" gives "13800138000\tZhang San") unless the rest is only spaces and tabs.
bool groupedKey(std::string_view line, std::size_t from, std::string& key);

} // namespace tarvel::core::written
