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

// What reaches the table: a UTF-8 name without control characters, at most 255 GBK bytes.
bool isStorableName(std::string_view name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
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
            !isStorableName(imported.city(place)) ||
            place.type < 1 || place.type > 8) {
            __builtin_trap();
        }
    }
    return 0;
}
