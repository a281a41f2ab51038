// libFuzzer target for the phone.dat reader: any bytes either parse into a result that keeps
// the reader's promises or are refused with ToolError; nothing else may happen.
#include "tools/ToolFailure.h"
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
        if (r.province.empty() || !isValidUtf8(r.province) || !isValidUtf8(r.city)) {
            __builtin_trap();
        }
    }
    return 0;
}
