// The written forms' byte tests, shared by the key rule and the extractor's scan so that the
// window, the import and tarvel-lookup take exactly the same numbers.
#include "WrittenForms.h"

namespace tarvel::core::written {
namespace {

// Whether a number (or its country code) may begin right after before.
bool clearBefore(std::string_view before, char s)
{
    if (before.empty()) {
        return true;
    }
    const char last = before.back();
    if (isDigit(last)) {
        return false;
    }
    return !(last == s && before.size() >= 2 && isDigit(before[before.size() - 2]));
}

// Where the 11 digits stand in a grouped and in a bracketed number.
constexpr std::size_t kGroupedDigits[] = {0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12};
constexpr std::size_t kBracketedDigits[] = {1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14};

// Whether the bytes at p in places, past the first two, are digits: the first two are tested
// apart, the second being a digit from 3 to 9.
bool restAreDigits(const char* p, const std::size_t (&places)[11])
{
    for (std::size_t i = 2; i < 11; ++i) {
        if (!isDigit(p[places[i]])) {
            return false;
        }
    }
    return true;
}

void copyDigits(const char* p, const std::size_t (&places)[11], char* digits)
{
    for (const std::size_t i : places) {
        *digits++ = p[i];
    }
}

} // namespace

bool isGrouped(const char* p)
{
    const char s = p[3];
    if (p[0] != '1' || p[1] < '3' || p[1] > '9' || !isSeparator(s) || p[8] != s) {
        return false;
    }
    return restAreDigits(p, kGroupedDigits);
}

void groupedDigits(const char* p, char* digits)
{
    copyDigits(p, kGroupedDigits, digits);
}

bool isBracketed(const char* p)
{
    if (p[0] != '(' || p[1] != '1' || p[2] < '3' || p[2] > '9' || p[4] != ')' || p[5] != ' ' || p[10] != ' ') {
        return false;
    }
    return restAreDigits(p, kBracketedDigits);
}

void bracketedDigits(const char* p, char* digits)
{
    copyDigits(p, kBracketedDigits, digits);
}

bool mayBeginAfter(std::string_view before, char s)
{
    if (clearBefore(before, s)) {
        return true;
    }
    // "+86 ", "86-", "0086 ": the country code is the lead, and it is what must stand clear. A
    // "+" in front of "86" is neither a digit nor a separator, so "86" covers "+86".
    if (before.size() < 3 || !isLeadSeparator(before.back())) {
        return false;
    }
    std::string_view code = before.substr(0, before.size() - 1);
    if (!code.ends_with("86")) {
        return false;
    }
    code.remove_suffix(2);
    if (clearBefore(code, s)) {
        return true;
    }
    return code.ends_with("00") && clearBefore(code.substr(0, code.size() - 2), s);
}

bool groupedKey(std::string_view line, std::size_t from, std::string& key)
{
    const std::string_view number = line.substr(from);
    char digits[11];
    std::size_t begin = from;
    std::size_t end = 0;
    char s = ' ';
    if (number.size() >= kGroupedBytes && isGrouped(number.data())) {
        s = number[3];
        end = from + kGroupedBytes;
        groupedDigits(number.data(), digits);
    } else if (from > 0 && line[from - 1] == '(' && number.size() >= kBracketedBytes - 1 &&
               isBracketed(number.data() - 1)) {
        begin = from - 1;
        end = begin + kBracketedBytes;
        bracketedDigits(line.data() + begin, digits);
    } else {
        return false;
    }
    const std::string_view rest = line.substr(end);
    if (!mayBeginAfter(line.substr(0, begin), s) || !mayEndBefore(rest, s)) {
        return false;
    }
    key.assign(digits, sizeof digits);
    if (!rest.empty() && rest.find_first_not_of(" \t") != std::string_view::npos) {
        key.append(rest);
    }
    return true;
}

} // namespace tarvel::core::written
