// The merge of a file's prefixes into the records of TMobile, worked out in memory: which
// records go, which ranges come, and the counts the import reports.
#pragma once

#include "core/table/PrefixTable.h"

#include <cstdint>
#include <vector>

namespace tarvel::tools::prefixes {

using core::NewRange;
using core::TableRecord;
using core::TableTexts;
using core::TableTextsView;
using core::TextPool;

struct FilePrefix {
    std::uint32_t prefix = 0;
    std::uint32_t texts = 0;
};

struct MergeCounts {
    long long added = 0;     // file prefixes no record held
    long long changed = 0;   // file prefixes whose records said something else, or were several
    long long unchanged = 0; // file prefixes held by exactly one record with the file's texts
    long long kept = 0;      // prefixes the file does not hold that keep their records
    long long keptWeb = 0;   // records learned from the web (one prefix, blank city) kept
    long long rangesBefore = 0;
    long long rangesAfter = 0;
};

struct MergePlan {
    std::vector<std::int64_t> removed; // rowids, ascending
    std::vector<NewRange> inserted;
    MergeCounts counts;
};

// file: strictly ascending by prefix. Every prefix of the file ends up in exactly one record,
// with the file's texts; every other prefix keeps the records that held it, cut where a
// record also held file prefixes. Ranges with equal texts that meet are joined when at least
// one of them is new; records the file does not touch stay as they are.
MergePlan planMerge(const std::vector<TableRecord>& records, const std::vector<FilePrefix>& file,
                    const TextPool& texts);

} // namespace tarvel::tools::prefixes
