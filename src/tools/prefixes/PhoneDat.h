// The phone.dat format of public prefix data sets: a 4-byte version, the index offset, the
// records "province|city|postcode|areacode", then 9-byte index entries in ascending order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::tools::prefixes {

// One record of the record area, texts as the file holds them (UTF-8): views into the bytes
// the file was parsed from.
struct PhoneDatRecord {
    std::string_view province;
    std::string_view city;
    std::string_view postcode;
    std::string_view areaCode;
};

// One index entry: a prefix, the record it points at (an index into PhoneDat::recordOffsets)
// and its card type (1 to 8).
struct PhoneDatEntry {
    std::uint32_t prefix = 0;
    std::uint32_t record = 0;
    std::uint8_t type = 0;
};

// A parsed file. It refers to the bytes it was parsed from, which must outlive it.
struct PhoneDat {
    std::string version;
    // Where the records start in the bytes: only the records some entry points at, each once.
    std::vector<std::uint32_t> recordOffsets;
    // In the file's order, which is strictly ascending by prefix.
    std::vector<PhoneDatEntry> entries;
    // The bytes parsed.
    std::string_view bytes;

    std::size_t recordCount() const { return recordOffsets.size(); }
    // The record numbered i, split into its fields.
    PhoneDatRecord record(std::uint32_t i) const;
};

inline constexpr std::uint32_t kFirstPrefix = 1000000;
inline constexpr std::uint32_t kLastPrefix = 1999999;

// Reads a whole phone.dat file from bytes. Never reads outside bytes, whatever offsets the
// file states. Throws ToolError naming the first fault (ASCII text): an empty or
// truncated file, an index offset outside the file, a record offset outside the record area,
// entries out of order, a card type outside 1..8, a prefix outside 1000000..1999999, a record
// that is not valid UTF-8 or not four fields, a province or city the name rule
// (core/PlaceText.h) refuses.
PhoneDat parsePhoneDat(std::string_view bytes);

} // namespace tarvel::tools::prefixes
