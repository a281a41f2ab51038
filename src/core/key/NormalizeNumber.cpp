// Turning an input line into a lookup key; lengths count bytes of the GBK text.
#include "NormalizeNumber.h"

namespace tarvel::core {

std::string NormalizeNumber(const std::string& text)
{
    char digits[11];
    const std::string_view key = lineKey(text, digits);
    if (key.empty()) {
        return {};
    }
    if (key.data() == digits) {
        // A number written in groups: its 11 digits.
        return std::string(digits, sizeof digits);
    }
    std::string padded(key);
    if (padded.size() < 11) {
        padded.append(11 - padded.size(), '0');
    }
    return padded;
}

std::string prefixOf(const std::string& key)
{
    return key.substr(0, 7);
}

} // namespace tarvel::core
