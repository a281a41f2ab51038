// The counts as a CSV file: the header line 分组,省,名称,个数,占比, then the rows of the group
// 类型, then 省, then 市 (its province in 省; the other groups leave 省 empty), each group by
// rows falling, then by name as the list sorts texts (the cities of all provinces in one list,
// equal names by their provinces). 占比 is the share of all rows in per cent with one decimal. Fields by
// the export's rule (quoted, commas removed, the formula guard), CR LF after every line; GBK.
#pragma once

#include "RowCounts.h"

#include <string>

namespace tarvel::core {

std::string summaryCsv(const RowCounts& counts);

} // namespace tarvel::core
