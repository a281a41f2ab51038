// Coverage of the prefix table: how many prefixes of each block 130 to 199 some record holds,
// how many each carrier type holds, and how many records were learned from the web.
#pragma once

#include "PrefixMerge.h"
#include "core/table/TextPool.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::tools::prefixes {

inline constexpr int kFirstBlock = 130;
inline constexpr int kLastBlock = 199;
inline constexpr std::int64_t kPrefixesPerBlock = 10000;

struct PrefixStats {
    long long records = 0;
    // Records the web lookup stored (core/table/LearnedRecords.h), and those of them whose
    // texts say nothing.
    long long learned = 0;
    long long learnedEmpty = 0;
    // Distinct prefixes some record holds, from 1300000 to 1999999, and outside that span.
    long long prefixes = 0;
    long long outside = 0;
    std::array<long long, kLastBlock - kFirstBlock + 1> blocks{};
    // Distinct prefixes per Type text, most first; a NULL type counts as empty.
    std::vector<std::pair<std::string, long long>> types;
};

PrefixStats computeStats(const std::vector<TableRecord>& records, const TextPool& texts);

// n with a comma between groups of three digits: 321,047.
std::string groupedDigits(long long n);

// The report tarvel-prefixes stats prints.
std::string formatStats(const PrefixStats& stats, const std::string& dbName);

} // namespace tarvel::tools::prefixes
