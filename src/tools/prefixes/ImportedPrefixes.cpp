// A phone.dat's entries turned into places: the card type is part of the place, since the
// table keeps it beside the province and city.
#include "ImportedPrefixes.h"

#include "PhoneDat.h"

#include <unordered_map>

namespace tarvel::tools::prefixes {

ImportedPrefixes fromPhoneDat(const PhoneDat& dat)
{
    ImportedPrefixes imported;
    imported.description = "phone.dat " + dat.version;
    imported.prefixes.reserve(dat.entries.size());
    std::unordered_map<std::uint64_t, std::uint32_t> placeOf; // record * 16 + type
    for (const PhoneDatEntry& entry : dat.entries) {
        const std::uint64_t key = std::uint64_t{entry.record} * 16 + entry.type;
        auto found = placeOf.find(key);
        if (found == placeOf.end()) {
            const PhoneDatRecord& record = dat.records[entry.record];
            imported.places.push_back(ImportedPlace{record.province, record.city, entry.type});
            found = placeOf.emplace(key, static_cast<std::uint32_t>(imported.places.size() - 1)).first;
        }
        imported.prefixes.push_back(ImportedPrefix{entry.prefix, found->second});
    }
    return imported;
}

} // namespace tarvel::tools::prefixes
