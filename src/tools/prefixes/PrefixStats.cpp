// Counting by the union of ranges, so overlapping records (a web answer inside a range) count
// a prefix once.
#include "PrefixStats.h"

#include "core/table/LearnedRecords.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace tarvel::tools::prefixes {
namespace {

// The span the report covers is blocks 130 to 199 of 10,000 prefixes each, so kSpanStart is
// 1,300,000 and kSpanEnd is 2,000,000, one past 1,999,999.
constexpr std::int64_t kSpanStart = std::int64_t{kFirstBlock} * kPrefixesPerBlock;
constexpr std::int64_t kSpanEnd = (std::int64_t{kLastBlock} + 1) * kPrefixesPerBlock; // one past

// Both ends belong to the span, so a single prefix p is {p, p} and its length is hi - lo + 1.
struct Span {
    std::int64_t lo;
    std::int64_t hi; // inclusive
};

// Sorted, disjoint, not touching.
std::vector<Span> unionOf(std::vector<Span> spans)
{
    // Sorting by lo lets one pass join each span into the last joined one.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
    std::vector<Span> joined;
    for (const Span& s : spans) {
        // Spans that merely touch are joined too: [5,9] and [10,12] become [5,12]. The max keeps a
        // span that lies inside another from shrinking it: [5,9] then [7,8] stays [5,9].
        if (!joined.empty() && s.lo <= joined.back().hi + 1) {
            joined.back().hi = std::max(joined.back().hi, s.hi);
        } else {
            joined.push_back(s);
        }
    }
    return joined;
}

// Sums lengths without checking overlap, so it counts distinct prefixes only when given the output
// of unionOf.
long long count(const std::vector<Span>& spans)
{
    long long n = 0;
    for (const Span& s : spans) {
        n += s.hi - s.lo + 1;
    }
    return n;
}

} // namespace

std::string groupedDigits(long long n)
{
    std::string digits = std::to_string(n);
    // Inserts a comma every three digits from the right, stopping before the first digit; a minus
    // sign shifts that stop by one. For 1234567, commas go in at 4 then 1, giving 1,234,567. For
    // -123456, only at 4, giving -123,456 rather than -,123,456.
    for (int at = static_cast<int>(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

PrefixStats computeStats(const std::vector<TableRecord>& records, const TextPool& textsOf)
{
    PrefixStats stats;
    stats.records = static_cast<long long>(records.size());
    std::vector<Span> all;
    std::map<std::string, std::vector<Span>> byType;
    for (const TableRecord& r : records) {
        const core::TableTextsView texts = textsOf.view(r.texts);
        // Learned records are counted whether or not they are ranges, so they are counted even
        // when skipped for coverage just below.
        if (texts.city == core::kLearnedCity) {
            ++stats.learned;
            if (core::saysNothing(texts.sec.value_or(std::string_view()), texts.type.value_or(std::string_view()))) {
                ++stats.learnedEmpty;
            }
        }
        if (!r.isRange) {
            continue;
        }
        all.push_back(Span{r.hb, r.he});
        // A missing type and an empty type share the empty key, so they are reported together.
        byType[texts.type ? std::string(*texts.type) : std::string()].push_back(Span{r.hb, r.he});
    }
    // The union is clipped to the span, and the part beyond it goes to outside. For [1999995,
    // 2000004], 5 prefixes count inside and 5 outside.
    for (const Span& s : unionOf(std::move(all))) {
        const std::int64_t lo = std::max(s.lo, kSpanStart);
        const std::int64_t hi = std::min(s.hi, kSpanEnd - 1);
        const long long inside = hi >= lo ? hi - lo + 1 : 0;
        stats.prefixes += inside;
        stats.outside += s.hi - s.lo + 1 - inside;
        // A span crossing block borders is split: 1309998 to 1310001 adds 2 to block 130 and 2 to
        // block 131.
        for (std::int64_t at = lo; at <= hi;) {
            const std::int64_t block = at / kPrefixesPerBlock;
            const std::int64_t blockEnd = std::min(hi, (block + 1) * kPrefixesPerBlock - 1);
            stats.blocks[static_cast<std::size_t>(block - kFirstBlock)] += blockEnd - at + 1;
            at = blockEnd + 1;
        }
    }
    for (auto& [type, spans] : byType) {
        stats.types.emplace_back(type, count(unionOf(std::move(spans))));
    }
    // The map yields types in ascending key order and the sort is stable, so types with equal
    // counts stay in alphabetical order.
    std::stable_sort(stats.types.begin(), stats.types.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return stats;
}

std::string formatStats(const PrefixStats& stats, const std::string& dbName)
{
    std::string out = dbName + ": " + groupedDigits(stats.records) + " records hold " + groupedDigits(stats.prefixes) +
                      " of the 700,000 prefixes from 1300000 to 1999999";
    // The outside count appears only when some record holds prefixes beyond the span.
    if (stats.outside > 0) {
        out += " (and " + groupedDigits(stats.outside) + " outside them)";
    }
    out += "\nlearned from the web: " + groupedDigits(stats.learned) + (stats.learned == 1 ? " record" : " records") +
           ", " + groupedDigits(stats.learnedEmpty) + " of them with empty texts";
    out += "\n\nblock  prefixes  covered\n";
    char line[64];
    for (int block = kFirstBlock; block <= kLastBlock; ++block) {
        const long long held = stats.blocks[static_cast<std::size_t>(block - kFirstBlock)];
        // Each block's share is out of its 10,000 prefixes: 2,500 held prints as 25.0%.
        std::snprintf(line, sizeof line, "%d    %8s  %6.1f%%\n", block, groupedDigits(held).c_str(),
                      100.0 * static_cast<double>(held) / static_cast<double>(kPrefixesPerBlock));
        out += line;
    }
    out += "\nprefixes  type\n";
    for (const auto& [type, held] : stats.types) {
        std::snprintf(line, sizeof line, "%8s  ", groupedDigits(held).c_str());
        out += line + (type.empty() ? std::string("(none)") : type) + "\n";
    }
    return out;
}

} // namespace tarvel::tools::prefixes
