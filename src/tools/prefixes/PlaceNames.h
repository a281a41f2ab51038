// Province and city names of imported files brought to the prefix table's convention, so that
// one place has one name in sorting, filtering and de-duplication.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::tools::prefixes {

// The convention is the generator's (tools/make_prefix_db.py), completed by the names the
// table already holds. Texts are UTF-8, as files and table hold them.
//
// Province: a municipality ("北京", "北京市", likewise 天津, 上海, 重庆) is written with "市";
// an autonomous region keeps the short name the table uses ("内蒙古", "广西", "西藏", "宁夏",
// "新疆"), also when a file writes the long one ("广西壮族自治区"); one of the 23 provinces
// gets "省" ("山东" gives "山东省"); a name already ending in "省", or any other name
// ("香港"), stays as written.
//
// City: in a municipality the municipality's own name, short or long, or no city at all gives
// the municipality ("北京", "北京" gives "北京市", "北京市"). Otherwise a city the table
// already has under that province is taken as it is; else the one table city of that province
// that is the file's name (less a final "市") followed by "市", "地区", "盟", "林区" or a
// suffix ending in "州", when exactly one fits ("济南" gives "济南市", "延边" gives
// "延边朝鲜族自治州", "毕节市" gives a table's "毕节地区"); else the file's name with "市"
// added unless it already ends in 市, 地区, 盟, 州, 林区, 区, 县 or 旗. An empty city stays
// empty outside the municipalities.
class PlaceNames {
public:
    // known: the (province, city) pairs the table already holds.
    explicit PlaceNames(const std::vector<std::pair<std::string, std::string>>& known);

    std::string province(std::string_view fileProvince) const;
    // tableProvince: the province as province() gave it.
    std::string city(const std::string& tableProvince, std::string_view fileCity) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_cities;
};

// text without spaces, tabs and line ends at either end.
std::string_view trimmed(std::string_view text);

} // namespace tarvel::tools::prefixes
