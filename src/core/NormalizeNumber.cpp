// Turning an input line into a lookup key; lengths count bytes of the GBK text.
#include "NormalizeNumber.h"

#include "WrittenForms.h"

namespace tarvel::core {

std::string NormalizeNumber(const std::string& text)
{
    if (text.size() < 3) {
        return {};
    }
    // Drop everything before the first "1" (a country code, a plus sign, blanks), but keep
    // at least one byte.
    size_t start = 0;
    while (text.size() - start > 1 && text[start] != '1') {
        ++start;
    }
    // The key ends before a control character: what follows one (a terminal's colour codes, the
    // rest of a binary record) is no part of a number and must not reach a row.
    const std::string_view line(text.data(), start + keyLength(std::string_view(text).substr(start)));
    // A number written in groups ("138 0013 8000", "+86 186-0797-2307") would otherwise be a
    // key whose prefix is no number.
    char digits[11];
    if (line.size() - start >= written::kGroupedBytes && written::isSeparator(line[start + 3]) &&
        written::groupedKey(line, start, digits)) {
        return std::string(digits, sizeof digits);
    }
    std::string key(line.substr(start));
    if (key.size() < 3) {
        return {};
    }
    if (key.size() < 11) {
        key.append(11 - key.size(), '0');
    }
    return key;
}

std::string prefixOf(const std::string& key)
{
    return key.substr(0, 7);
}

} // namespace tarvel::core
