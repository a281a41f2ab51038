// The summary file of a run: the rows it wrote counted by carrier, by province and by city, in
// the layout of the statistics window's CSV, in the run's encoding.
#pragma once

#include "core/table/PrefixIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::tools::lookup {

// The file's bytes for rows of the places of index by id (placeRows) and missRows rows of
// empty texts; UTF-8 with utf8, GBK otherwise.
std::string summaryBytes(const core::PrefixIndex& index, const std::vector<std::uint64_t>& placeRows,
                         std::uint64_t missRows, bool utf8);

// Writes bytes to path as the rows are written: under a temporary name put in place when
// complete; "-" is standard output. Throws ToolFailure (I/O) naming the file and the reason.
void writeSummary(const std::string& path, std::string_view bytes);

} // namespace tarvel::tools::lookup
