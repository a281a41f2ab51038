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

} // namespace

bool isGrouped(const char* p)
{
    const char s = p[3];
    if (p[0] != '1' || p[1] < '3' || p[1] > '9' || !isSeparator(s) || p[8] != s) {
        return false;
    }
    for (const std::size_t i : {2, 4, 5, 6, 7, 9, 10, 11, 12}) {
        if (!isDigit(p[i])) {
            return false;
        }
    }
    return true;
}

void groupedDigits(const char* p, char* digits)
{
    for (const std::size_t i : {0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12}) {
        *digits++ = p[i];
    }
}

bool mayBeginAfter(std::string_view before, char s)
{
    if (clearBefore(before, s)) {
        return true;
    }
    // "+86 ", "86-", "0086 ": the country code is the lead, and it is what must stand clear. A
    // "+" in front of "86" is neither a digit nor a separator, so "86" covers "+86".
    if (before.size() < 3 || !isSeparator(before.back())) {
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

bool groupedKey(std::string_view line, std::size_t from, char* digits)
{
    std::string_view key = line.substr(from);
    if (key.size() < kGroupedBytes || !isSeparator(key[3])) {
        return false;
    }
    while (key.size() > kGroupedBytes && (key.back() == ' ' || key.back() == '\t')) {
        key.remove_suffix(1);
    }
    if (key.size() != kGroupedBytes || !isGrouped(key.data()) || !mayBeginAfter(line.substr(0, from), key[3])) {
        return false;
    }
    groupedDigits(key.data(), digits);
    return true;
}

} // namespace tarvel::core::written
