// Byte-wise, ASCII-case-folding comparison of GBK texts.
#include "CompareText.h"

#include <algorithm>

namespace tarvel::core {
namespace {

inline int fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

} // namespace

int compareText(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = fold(static_cast<unsigned char>(a[i]));
        const int cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            // For example, "abc" against "ABD" gives 'C' (67) minus 'D' (68), which is -1.
            return ca - cb;
        }
    }
    // When one text begins the other, the shorter sorts first: "AB" against "abc" gives 2 - 3 =
    // -1.
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

} // namespace tarvel::core
