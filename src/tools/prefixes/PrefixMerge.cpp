// The merge as a sweep over sorted records and prefixes: counts first (what each file prefix
// had before), then the pieces that remain of cut records, then the joining of pieces.
#include "PrefixMerge.h"

#include "core/TextPool.h"

#include <algorithm>
#include <set>

namespace tarvel::tools::prefixes {
namespace {

// A range of the table after the merge, before joining: kept whole from a record (rowid set)
// or new (a file run, or what is left of a cut record).
struct Piece {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    std::uint32_t texts = 0;
    std::int64_t rowid = -1;
};

bool isWebLearned(const TableRecord& record, const TextPool& texts)
{
    const TableTexts& t = texts.at(record.texts);
    return record.hb == record.he && t.city && *t.city == " ";
}

void countPrefixes(const std::vector<TableRecord>& records, const std::vector<std::size_t>& byStart,
                   const std::vector<FilePrefix>& file, MergeCounts& counts)
{
    std::multiset<std::pair<std::int64_t, std::size_t>> holding; // (HE, record) of records open at the prefix
    std::size_t next = 0;
    for (const FilePrefix& entry : file) {
        const std::int64_t prefix = entry.prefix;
        while (next < byStart.size() && records[byStart[next]].hb <= prefix) {
            holding.emplace(records[byStart[next]].he, byStart[next]);
            ++next;
        }
        while (!holding.empty() && holding.begin()->first < prefix) {
            holding.erase(holding.begin());
        }
        if (holding.empty()) {
            ++counts.added;
        } else if (holding.size() == 1 && records[holding.begin()->second].texts == entry.texts) {
            ++counts.unchanged;
        } else {
            ++counts.changed;
        }
    }
}

// How many distinct prefixes the records hold.
long long heldPrefixes(const std::vector<TableRecord>& records, const std::vector<std::size_t>& byStart)
{
    long long held = 0;
    std::int64_t end = 0; // one past the last prefix counted
    bool any = false;
    for (const std::size_t i : byStart) {
        const TableRecord& r = records[i];
        const std::int64_t from = any ? std::max(r.hb, end) : r.hb;
        if (r.he >= from) {
            held += r.he - from + 1;
        }
        end = any ? std::max(end, r.he + 1) : r.he + 1;
        any = true;
    }
    return held;
}

} // namespace

MergePlan planMerge(const std::vector<TableRecord>& records, const std::vector<FilePrefix>& file, const TextPool& texts)
{
    MergePlan plan;
    MergeCounts& counts = plan.counts;
    counts.rangesBefore = static_cast<long long>(records.size());

    std::vector<std::size_t> byStart;
    byStart.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].isRange) {
            byStart.push_back(i);
        }
    }
    std::sort(byStart.begin(), byStart.end(),
              [&](std::size_t a, std::size_t b) { return records[a].hb < records[b].hb; });
    countPrefixes(records, byStart, file, counts);
    counts.kept = heldPrefixes(records, byStart) - counts.changed - counts.unchanged;

    std::vector<std::uint32_t> prefixes(file.size());
    std::transform(file.begin(), file.end(), prefixes.begin(), [](const FilePrefix& f) { return f.prefix; });

    std::vector<Piece> pieces;
    pieces.reserve(records.size() + file.size() / 4);
    for (const std::size_t i : byStart) {
        const TableRecord& r = records[i];
        auto at = std::lower_bound(prefixes.begin(), prefixes.end(), r.hb);
        if (at == prefixes.end() || *at > r.he) {
            pieces.push_back(Piece{r.hb, r.he, r.texts, r.rowid});
            if (isWebLearned(r, texts)) {
                ++counts.keptWeb;
            }
            continue;
        }
        plan.removed.push_back(r.rowid);
        std::int64_t from = r.hb;
        for (; at != prefixes.end() && *at <= r.he; ++at) {
            if (*at > from) {
                pieces.push_back(Piece{from, std::int64_t{*at} - 1, r.texts, -1});
            }
            from = std::int64_t{*at} + 1;
        }
        if (from <= r.he) {
            pieces.push_back(Piece{from, r.he, r.texts, -1});
        }
    }
    // Runs of consecutive file prefixes with equal texts.
    bool inRun = false;
    for (const FilePrefix& entry : file) {
        if (inRun && pieces.back().texts == entry.texts && pieces.back().hi + 1 == entry.prefix) {
            pieces.back().hi = entry.prefix;
        } else {
            pieces.push_back(Piece{entry.prefix, entry.prefix, entry.texts, -1});
            inRun = true;
        }
    }

    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.texts != b.texts ? a.texts < b.texts : a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
    });
    std::vector<std::int64_t> joinedRecords;
    std::size_t start = 0;
    while (start < pieces.size()) {
        Piece joined = pieces[start];
        bool fresh = joined.rowid < 0;
        joinedRecords.clear();
        if (!fresh) {
            joinedRecords.push_back(joined.rowid);
        }
        std::size_t next = start + 1;
        for (; next < pieces.size(); ++next) {
            const Piece& p = pieces[next];
            if (p.texts != joined.texts || p.lo != joined.hi + 1 || (!fresh && p.rowid >= 0)) {
                break;
            }
            joined.hi = p.hi;
            if (p.rowid >= 0) {
                joinedRecords.push_back(p.rowid);
            }
            fresh = fresh || p.rowid < 0;
        }
        // A piece that is a whole record nothing new meets stays as that record.
        if (fresh) {
            plan.inserted.push_back(NewRange{joined.lo, joined.hi, joined.texts});
            plan.removed.insert(plan.removed.end(), joinedRecords.begin(), joinedRecords.end());
        }
        start = next;
    }
    std::sort(plan.removed.begin(), plan.removed.end());
    counts.rangesAfter = counts.rangesBefore - static_cast<long long>(plan.removed.size()) +
                         static_cast<long long>(plan.inserted.size());
    return plan;
}

} // namespace tarvel::tools::prefixes
