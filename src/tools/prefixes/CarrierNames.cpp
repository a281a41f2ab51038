// The eight card types, their table names and the spellings a CSV file may use for them.
#include "CarrierNames.h"

#include <array>

namespace tarvel::tools::prefixes {
namespace {

// By card type minus one: the carrier, and whether the type is its virtual operators.
struct Carrier {
    std::string_view name;
    bool isVirtual;
};
// Indexed by card type minus one: type 4 is {"电信", true}, which carrierName turns into
// "中国电信虚拟运营商".
constexpr std::array<Carrier, 8> kTypes = {{
    {"移动", false},
    {"联通", false},
    {"电信", false},
    {"电信", true},
    {"联通", true},
    {"移动", true},
    {"广电", false},
    {"广电", true},
}};

constexpr std::string_view kCountry = "中国";
constexpr std::string_view kVirtualLong = "虚拟运营商";
constexpr std::string_view kVirtualShort = "虚拟";

// Removes prefix from text in place and says whether it was there; substr(0, n) on a shorter text
// returns the whole text, so no bounds check is needed.
bool dropPrefix(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) == prefix) {
        text.remove_prefix(prefix.size());
        return true;
    }
    return false;
}

bool dropSuffix(std::string_view& text, std::string_view suffix)
{
    // The size check comes first because text.size() - suffix.size() would wrap around for a
    // shorter text.
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
        text.remove_suffix(suffix.size());
        return true;
    }
    return false;
}

} // namespace

std::string carrierName(int type)
{
    if (type < 1 || type > static_cast<int>(kTypes.size())) {
        return {};
    }
    const Carrier& carrier = kTypes[static_cast<std::size_t>(type - 1)];
    std::string name = std::string(kCountry) + std::string(carrier.name);
    if (carrier.isVirtual) {
        name += kVirtualLong;
    }
    return name;
}

int carrierType(std::string_view text)
{
    // A single digit from 1 to 8 is the type itself; "0" or "9" falls through to the name match
    // and ends at 0.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '8') {
        return text[0] - '0';
    }
    dropPrefix(text, kCountry);
    // At most one suffix is removed. For example, "中国联通虚拟" becomes "联通", virtual, which is type 5.
    const bool isVirtual = dropSuffix(text, kVirtualLong) || dropSuffix(text, kVirtualShort);
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (kTypes[i].name == text && kTypes[i].isVirtual == isVirtual) {
            return static_cast<int>(i) + 1;
        }
    }
    // Any text left over that matches no name and flag, including an empty one, gives 0.
    return 0;
}

} // namespace tarvel::tools::prefixes
