// The name rule: a scan for control characters, then the GBK length, converted only when the
// UTF-8 text is long enough to matter.
#include "PlaceText.h"

#include "platform/text/Gbk.h"

namespace tarvel::core {

PlaceTextFault placeTextFault(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return PlaceTextFault::ControlCharacter;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8: terminals obey them as they obey ESC.
        if (byte == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return PlaceTextFault::ControlCharacter;
            }
        }
    }
    // GBK never takes more bytes than UTF-8 for the same text: only a long name is converted.
    if (name.size() > kMaxPlaceTextGbkBytes && platform::gbk::fromUtf8(name).size() > kMaxPlaceTextGbkBytes) {
        return PlaceTextFault::TooLong;
    }
    return PlaceTextFault::None;
}

} // namespace tarvel::core
