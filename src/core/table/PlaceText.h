// The rule every province, city and carrier name meets before it is stored in the prefix
// table, from whatever source: from there it goes into the window's list, exported files,
// terminals and forum posts.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel::core {

// The most bytes a name takes in GBK: the length of the table's texts.
inline constexpr std::size_t kMaxPlaceTextGbkBytes = 255;

enum class PlaceTextFault {
    None,
    // A byte below 0x20, 0x7F, or a C1 control (U+0080 to U+009F).
    ControlCharacter,
    // More than kMaxPlaceTextGbkBytes bytes once converted to GBK.
    TooLong,
};

// What keeps name (UTF-8) out of the table, or PlaceTextFault::None.
PlaceTextFault placeTextFault(std::string_view name);

} // namespace tarvel::core
