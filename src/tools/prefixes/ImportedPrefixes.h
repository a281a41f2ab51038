// What a prefix data file says, whatever its format: places as the file writes them and the
// prefixes that point at them, ready to be named in the table's convention and merged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::tools::prefixes {

// A province, a city (UTF-8, as the file writes them) and a card type from 1 to 8.
struct ImportedPlace {
    std::string province;
    std::string city;
    int type = 0;

    bool operator==(const ImportedPlace&) const = default;
};

struct ImportedPrefix {
    std::uint32_t prefix = 0;
    std::uint32_t place = 0; // index into ImportedPrefixes::places
};

struct ImportedPrefixes {
    // What the file was, for the report: "phone.dat 2302" or "CSV (GBK)".
    std::string description;
    std::vector<ImportedPlace> places;
    // Strictly ascending by prefix.
    std::vector<ImportedPrefix> prefixes;
};

struct PhoneDat;

// The places and prefixes of a parsed phone.dat: one place per record and card type.
ImportedPrefixes fromPhoneDat(const PhoneDat& dat);

} // namespace tarvel::tools::prefixes
