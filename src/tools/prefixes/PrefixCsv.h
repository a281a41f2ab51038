// Prefix data as CSV: "prefix,province,city,type" per line, UTF-8 or GBK, with an optional
// header line.
#pragma once

#include "ImportedPrefixes.h"

#include <string_view>

namespace tarvel::tools::prefixes {

// Reads the whole file. The encoding is UTF-8 (a byte order mark allowed) when the bytes are
// valid UTF-8, else GBK when they are valid GBK. The first line is a header when its first
// field holds no digit. Fields may be quoted ("..." with "" inside); blank lines are skipped.
// The type is a card type from 1 to 8 or a carrier name (see carrierType). Throws
// ToolError (ASCII text, the line number in it) on the first fault, a prefix given twice
// included; the result's prefixes are sorted.
ImportedPrefixes parsePrefixCsv(std::string_view bytes);

// True when bytes are a sequence of ASCII and two-byte GBK characters.
bool isValidGbk(std::string_view bytes);

} // namespace tarvel::tools::prefixes
