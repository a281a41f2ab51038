// A phone.dat's entries turned into places: the card type is part of the place, since the
// table keeps it beside the province and city.
#include "ImportedPrefixes.h"

#include "PhoneDat.h"

namespace tarvel::tools::prefixes {
namespace {

std::size_t hashOf(const ImportedPlace& place)
{
    return (std::size_t{place.province} * 0x100000001B3ull ^ place.city) * 16 + static_cast<unsigned>(place.type);
}

} // namespace

std::uint32_t PlaceGatherer::place(std::string_view province, std::string_view city, int type)
{
    const ImportedPlace place{m_into.names.intern(province), m_into.names.intern(city), type};
    std::vector<ImportedPlace>& places = m_into.places;
    return m_index.intern(
        hashOf(place), [&](std::uint32_t held) { return places[held] == place; },
        [&](std::uint32_t held) { return hashOf(places[held]); },
        [&] {
            places.push_back(place);
            return static_cast<std::uint32_t>(places.size() - 1);
        });
}

ImportedPrefixes fromPhoneDat(const PhoneDat& dat)
{
    ImportedPrefixes imported;
    imported.description = "phone.dat " + dat.version;
    imported.prefixes.reserve(dat.entries.size());
    PlaceGatherer gatherer(imported);
    const PhoneDatEntry* previous = nullptr;
    for (const PhoneDatEntry& entry : dat.entries) {
        // Runs of prefixes share a record and a type, and so a place.
        if (previous != nullptr && previous->record == entry.record && previous->type == entry.type) {
            imported.prefixes.push_back(ImportedPrefix{entry.prefix, imported.prefixes.back().place});
        } else {
            const PhoneDatRecord record = dat.record(entry.record);
            imported.prefixes.push_back(
                ImportedPrefix{entry.prefix, gatherer.place(record.province, record.city, entry.type)});
        }
        previous = &entry;
    }
    return imported;
}

} // namespace tarvel::tools::prefixes
