// Turning an input line into a lookup key; lengths count bytes of the GBK text.
#include "NormalizeNumber.h"

namespace tarvel::core {

std::string NormalizeNumber(const std::string& text)
{
    std::string grouped;
    const std::string_view key = lineKey(text, grouped);
    if (key.empty()) {
        return {};
    }
    if (key.data() == grouped.data()) {
        // A number written in groups: its 11 digits and what follows them.
        return grouped;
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
