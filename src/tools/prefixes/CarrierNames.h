// Card types of the public prefix data sets (1 to 8) and the carrier names the prefix table
// stores for them, in the generated table's wording.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::tools::prefixes {

// The table's Type text (UTF-8) for a card type from 1 to 8; empty for any other number.
// 1 to 3 are the names the generated table uses ("中国移动", "中国联通", "中国电信"); the
// virtual operators and the broadcast network are named plainly after their carrier.
std::string carrierName(int type);

// The card type of a CSV type field (UTF-8, trimmed): a number from 1 to 8, or a carrier name
// with or without "中国" in front and "虚拟运营商" or "虚拟" behind ("移动", "中国联通",
// "电信虚拟运营商", "广电"). 0 when the text names no card type.
int carrierType(std::string_view text);

} // namespace tarvel::tools::prefixes
