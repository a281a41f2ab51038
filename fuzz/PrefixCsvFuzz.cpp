// libFuzzer target for the prefix CSV reader: any bytes either parse into prefixes and places
// that keep the reader's promises or are refused with ToolError; nothing else may happen.
#include "platform/text/Gbk.h"
#include "tools/ToolFailure.h"
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/PrefixCsv.h"
#include "tools/prefixes/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// What reaches the table: UTF-8 without control characters (C0, DEL, C1), at most 255 bytes in
// GBK. Written out here, apart from the reader's rule, so that the two check each other.
bool isStorableName(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return false;
        }
    }
    return tarvel::tools::prefixes::isValidUtf8(name) && tarvel::platform::gbk::fromUtf8(name).size() <= 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarvel::tools::prefixes;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ImportedPrefixes imported;
    try {
        imported = parsePrefixCsv(bytes);
    } catch (const tarvel::tools::ToolError&) {
        return 0;
    }
    if (imported.prefixes.empty() || (imported.description != "CSV (UTF-8)" && imported.description != "CSV (GBK)")) {
        __builtin_trap();
    }
    std::uint32_t previous = 0;
    for (const ImportedPrefix& p : imported.prefixes) {
        if (p.prefix < kFirstPrefix || p.prefix > kLastPrefix || p.prefix <= previous ||
            p.place >= imported.places.size()) {
            __builtin_trap();
        }
        previous = p.prefix;
    }
    for (const ImportedPlace& place : imported.places) {
        if (imported.province(place).empty() || !isStorableName(imported.province(place)) ||
            !isStorableName(imported.city(place)) || place.type < 1 || place.type > 8) {
            __builtin_trap();
        }
    }
    return 0;
}
