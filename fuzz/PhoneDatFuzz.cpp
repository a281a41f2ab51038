// libFuzzer target for the phone.dat reader: any bytes either parse into a result that keeps
// the reader's promises or are refused with ToolError; nothing else may happen.
#include "platform/text/Gbk.h"
#include "tools/ToolFailure.h"
#include "tools/prefixes/PhoneDat.h"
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
    PhoneDat dat;
    try {
        dat = parsePhoneDat(bytes);
    } catch (const tarvel::tools::ToolError&) {
        return 0;
    }
    // What the merge relies on: sorted unique prefixes in range, types 1 to 8, records that
    // exist and are UTF-8.
    if (dat.entries.empty() || dat.version.size() != 4) {
        __builtin_trap();
    }
    std::uint32_t previous = 0;
    for (const PhoneDatEntry& e : dat.entries) {
        if (e.prefix < kFirstPrefix || e.prefix > kLastPrefix || e.prefix <= previous || e.type < 1 || e.type > 8 ||
            e.record >= dat.recordCount()) {
            __builtin_trap();
        }
        previous = e.prefix;
    }
    for (std::uint32_t i = 0; i < dat.recordCount(); ++i) {
        const PhoneDatRecord r = dat.record(i);
        if (r.province.empty() || !isValidUtf8(r.province) || !isStorableName(r.province) || !isStorableName(r.city)) {
            __builtin_trap();
        }
    }
    return 0;
}
