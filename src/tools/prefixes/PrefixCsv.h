// Prefix data as CSV: "prefix,province,city,type" per line, UTF-8 or GBK, with an optional
// header line.
#pragma once

#include "ImportedPrefixes.h"

#include <string_view>

namespace tarvel::tools::prefixes {

// Reads the whole file. A byte order mark makes it UTF-8; else the first line with a byte
// above 0x7F decides: UTF-8 when that line is valid UTF-8, else GBK when it is valid GBK.
// Every later such line must keep to it: in a UTF-8 file a line that is not UTF-8, in a GBK
// file a line that is valid UTF-8 (or not GBK), is a fault. The first line is a header when
// its first field holds no digit. Fields may be quoted ("..." with "" inside); blank lines
// are skipped. Province and city keep to the name rule (core/PlaceText.h: no control
// character, at most 255 bytes in GBK). The type is a card type from 1 to 8 or a carrier name (see carrierType). Throws
// ToolError (ASCII text, the line number in it) on the first fault, a prefix given twice
// included; the result's prefixes are sorted.
ImportedPrefixes parsePrefixCsv(std::string_view bytes);

// True when bytes are a sequence of ASCII and two-byte GBK characters.
bool isValidGbk(std::string_view bytes);

} // namespace tarvel::tools::prefixes
