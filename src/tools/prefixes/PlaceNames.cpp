// The naming rule for imported places; the table's own names settle what the rule leaves open.
#include "PlaceNames.h"

#include <algorithm>
#include <array>

namespace tarvel::tools::prefixes {
namespace {

// The short forms only; municipality() drops a final "市" before matching, so "北京" and "北京市" both
// match while "北京市市" matches nothing.
constexpr std::array<std::string_view, 4> kMunicipalities = {"北京", "天津", "上海", "重庆"};
constexpr std::array<std::string_view, 5> kAutonomousRegions = {"内蒙古", "广西", "西藏", "宁夏", "新疆"};
// Matched exactly by province(), which adds "省"; a name already ending in "省" matches none of
// these and passes through unchanged.
constexpr std::array<std::string_view, 23> kProvinces = {
    "河北", "山西", "辽宁", "吉林", "黑龙江", "江苏", "浙江", "安徽", "福建", "江西", "山东", "河南",
    "湖北", "湖南", "广东", "海南", "四川",   "贵州", "云南", "陕西", "甘肃", "青海", "台湾"};

constexpr std::string_view kCitySuffix = "市";
constexpr std::string_view kProvinceSuffix = "省";
constexpr std::string_view kRegionSuffix = "自治区";
// A table city that is the file's name followed by one of these is the same place.
constexpr std::array<std::string_view, 4> kLongerNames = {"市", "地区", "盟", "林区"};
// Kept apart from kLongerNames because city() accepts any remainder that merely ends in it, such
// as "朝鲜族自治州" after "延边".
constexpr std::string_view kPrefectureEnd = "州";
// City names that already carry the kind of division they are.
constexpr std::array<std::string_view, 8> kDivisionEnds = {"市", "地区", "盟", "州", "林区", "区", "县", "旗"};

bool endsWith(std::string_view text, std::string_view end)
{
    // The size check comes first so that text.size() - end.size() cannot wrap below zero.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool startsWith(std::string_view text, std::string_view start)
{
    // substr clamps to the text's length, so a start longer than the text compares a shorter piece
    // and gives false without a size check.
    return text.substr(0, start.size()) == start;
}

std::string_view withoutEnd(std::string_view text, std::string_view end)
{
    return endsWith(text, end) ? text.substr(0, text.size() - end.size()) : text;
}

template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The municipality a name stands for ("北京" or "北京市"), or empty.
std::string_view municipality(std::string_view name)
{
    const std::string_view stem = withoutEnd(name, kCitySuffix);
    return contains(kMunicipalities, stem) ? stem : std::string_view();
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot be npos once first was found, so the length is at least 1.
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

PlaceNames::PlaceNames(const std::vector<std::pair<std::string, std::string>>& known)
{
    for (const auto& [province, city] : known) {
        const std::string_view name = trimmed(city);
        if (name.empty()) {
            continue; // web answers carry a blank city
        }
        // operator[] creates the province's list on first sight; cities keep the order first seen,
        // each stored once per province.
        std::vector<std::string>& cities = m_cities[province];
        if (std::find(cities.begin(), cities.end(), name) == cities.end()) {
            cities.emplace_back(name);
        }
    }
}

std::string PlaceNames::province(std::string_view fileProvince) const
{
    const std::string_view name = trimmed(fileProvince);
    if (const std::string_view stem = municipality(name); !stem.empty()) {
        return std::string(stem) + std::string(kCitySuffix);
    }
    for (const std::string_view region : kAutonomousRegions) {
        // "广西" and "广西壮族自治区" both give "广西", but "广西省" matches neither test nor kProvinces and
        // stays as written.
        if (name == region || (startsWith(name, region) && endsWith(name, kRegionSuffix))) {
            return std::string(region);
        }
    }
    if (contains(kProvinces, name)) {
        return std::string(name) + std::string(kProvinceSuffix);
    }
    return std::string(name);
}

std::string PlaceNames::city(const std::string& tableProvince, std::string_view fileCity) const
{
    const std::string_view name = trimmed(fileCity);
    const std::string_view ownMunicipality = municipality(tableProvince);
    // With tableProvince "北京市", an empty city, "北京" or "北京市" gives "北京市"; any other city, e.g.
    // "朝阳", goes on to the general rule below.
    if (!ownMunicipality.empty() && (name.empty() || municipality(name) == ownMunicipality)) {
        return tableProvince;
    }
    if (name.empty()) {
        return {};
    }
    const auto known = m_cities.find(tableProvince);
    if (known != m_cities.end()) {
        const std::vector<std::string>& cities = known->second;
        if (std::find(cities.begin(), cities.end(), name) != cities.end()) {
            return std::string(name);
        }
        // stem is empty only when the name is exactly "市"; the loop then skips every candidate.
        const std::string_view stem = withoutEnd(name, kCitySuffix);
        const std::string* match = nullptr;
        int matches = 0;
        for (const std::string& candidate : cities) {
            // A candidate must be strictly longer than stem so that rest is never empty.
            if (stem.empty() || candidate.size() <= stem.size() || !startsWith(candidate, stem)) {
                continue;
            }
            const std::string_view rest = std::string_view(candidate).substr(stem.size());
            // "毕节市" gives stem "毕节"; a table's "毕节地区" leaves rest "地区" and fits. If "毕节市" and
            // "毕节地区" both fit, matches is 2 and neither is taken.
            if (contains(kLongerNames, rest) || endsWith(rest, kPrefectureEnd)) {
                match = &candidate;
                ++matches;
            }
        }
        if (matches == 1) {
            return *match;
        }
    }
    // Reached when the province has no known cities or no single candidate fits: "朝阳区" stays, "济南"
    // becomes "济南市".
    for (const std::string_view end : kDivisionEnds) {
        if (endsWith(name, end)) {
            return std::string(name);
        }
    }
    return std::string(name) + std::string(kCitySuffix);
}

} // namespace tarvel::tools::prefixes
