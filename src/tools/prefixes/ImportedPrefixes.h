// What a prefix data file says, whatever its format: places as the file writes them and the
// prefixes that point at them, ready to be named in the table's convention and merged.
#pragma once

#include "core/table/IdIndex.h"
#include "core/table/StringPool.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::tools::prefixes {

// A province and a city (numbers in ImportedPrefixes::names) and a card type from 1 to 8.
struct ImportedPlace {
    std::uint32_t province = 0;
    std::uint32_t city = 0;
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
    // The places' provinces and cities (UTF-8, as the file writes them), each text once.
    core::StringPool names;
    // Each distinct place once.
    std::vector<ImportedPlace> places;
    // Strictly ascending by prefix.
    std::vector<ImportedPrefix> prefixes;

    std::string_view province(const ImportedPlace& place) const { return names.at(place.province); }
    std::string_view city(const ImportedPlace& place) const { return names.at(place.city); }
};

// Adds a reader's places to an ImportedPrefixes, each distinct place once.
class PlaceGatherer {
public:
    explicit PlaceGatherer(ImportedPrefixes& into)
        : m_into(into)
    {
    }
    // The index of the place in into.places, added if it is new.
    std::uint32_t place(std::string_view province, std::string_view city, int type);

private:
    ImportedPrefixes& m_into;
    core::IdIndex m_index;
};

struct PhoneDat;

// The places and prefixes of a parsed phone.dat: one place per record and card type.
ImportedPrefixes fromPhoneDat(const PhoneDat& dat);

} // namespace tarvel::tools::prefixes
