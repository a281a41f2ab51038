// The merge as a sweep over sorted records and prefixes: counts first (what each file prefix
// had before), then the pieces that remain of cut records, then the joining of pieces.
#include "PrefixMerge.h"

#include "core/table/TextPool.h"

#include <algorithm>
#include <set>

namespace tarvel::tools::prefixes {
namespace {

// A range of the table after the merge, before joining: kept whole from a record (its index
// in records) or new (a file run, or what is left of a cut record). A million of them are
// held at once for a file of a million places.
struct Piece {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    std::uint32_t texts = 0;
    std::int32_t record = -1;
};

using PrefixIterator = std::vector<std::uint32_t>::const_iterator;

// What is left of record r, whose first file prefix (within it) is at: each range between
// the file prefixes it holds, given to emit(lo, hi).
template <typename Emit> void cutRecord(const TableRecord& r, PrefixIterator at, PrefixIterator end, Emit&& emit)
{
    std::int64_t from = r.hb;
    for (; at != end && *at <= r.he; ++at) {
        if (*at > from) {
            emit(from, std::int64_t{*at} - 1);
        }
        from = std::int64_t{*at} + 1;
    }
    if (from <= r.he) {
        emit(from, r.he);
    }
}

// Whether entry starts a new run of the file's prefixes rather than continuing previous's.
bool startsRun(const FilePrefix* previous, const FilePrefix& entry)
{
    return previous == nullptr || previous->texts != entry.texts || std::int64_t{previous->prefix} + 1 != entry.prefix;
}

bool isWebLearned(const TableRecord& record, const TextPool& texts)
{
    const core::TableTextsView t = texts.view(record.texts);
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

    // The first file prefix inside each record, end() for none.
    std::vector<PrefixIterator> firstInside(byStart.size());
    std::size_t pieceCount = 0;
    for (std::size_t k = 0; k < byStart.size(); ++k) {
        const TableRecord& r = records[byStart[k]];
        auto at = std::lower_bound(prefixes.cbegin(), prefixes.cend(), r.hb);
        if (at != prefixes.cend() && *at > r.he) {
            at = prefixes.cend();
        }
        firstInside[k] = at;
        if (at == prefixes.cend()) {
            ++pieceCount;
        } else {
            cutRecord(r, at, prefixes.cend(), [&](std::int64_t, std::int64_t) { ++pieceCount; });
        }
    }
    for (std::size_t e = 0; e < file.size(); ++e) {
        pieceCount += startsRun(e == 0 ? nullptr : &file[e - 1], file[e]) ? 1 : 0;
    }

    // Made to measure: a vector grown by doubling would hold half as much again, and twice
    // as much while it moves.
    std::vector<Piece> pieces;
    pieces.reserve(pieceCount);
    for (std::size_t k = 0; k < byStart.size(); ++k) {
        const TableRecord& r = records[byStart[k]];
        if (firstInside[k] == prefixes.cend()) {
            pieces.push_back(Piece{r.hb, r.he, r.texts, static_cast<std::int32_t>(byStart[k])});
            if (isWebLearned(r, texts)) {
                ++counts.keptWeb;
            }
            continue;
        }
        plan.removed.push_back(r.rowid);
        cutRecord(r, firstInside[k], prefixes.cend(), [&](std::int64_t lo, std::int64_t hi) {
            pieces.push_back(Piece{lo, hi, r.texts, -1});
        });
    }
    firstInside = {};
    // Runs of consecutive file prefixes with equal texts.
    for (std::size_t e = 0; e < file.size(); ++e) {
        const FilePrefix& entry = file[e];
        if (startsRun(e == 0 ? nullptr : &file[e - 1], entry)) {
            pieces.push_back(Piece{entry.prefix, entry.prefix, entry.texts, -1});
        } else {
            pieces.back().hi = entry.prefix;
        }
    }
    prefixes = {};

    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.texts != b.texts ? a.texts < b.texts : a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
    });
    // The pieces from start on that join into one range: the index past them, and whether the
    // range is new (a whole record nothing new meets stays as that record).
    const auto joinFrom = [&](std::size_t start, const auto& onRecord) {
        std::int64_t hi = pieces[start].hi;
        bool fresh = pieces[start].record < 0;
        if (!fresh) {
            onRecord(pieces[start].record);
        }
        std::size_t next = start + 1;
        for (; next < pieces.size(); ++next) {
            const Piece& p = pieces[next];
            if (p.texts != pieces[start].texts || p.lo != hi + 1 || (!fresh && p.record >= 0)) {
                break;
            }
            hi = p.hi;
            if (p.record >= 0) {
                onRecord(p.record);
            }
            fresh = fresh || p.record < 0;
        }
        return std::pair{next, fresh};
    };
    std::size_t freshCount = 0;
    for (std::size_t start = 0; start < pieces.size();) {
        const auto [next, fresh] = joinFrom(start, [](std::int32_t) {});
        freshCount += fresh ? 1 : 0;
        start = next;
    }
    plan.inserted.reserve(freshCount);
    std::vector<std::int64_t> joinedRecords;
    for (std::size_t start = 0; start < pieces.size();) {
        joinedRecords.clear();
        const auto [next, fresh] =
            joinFrom(start, [&](std::int32_t record) { joinedRecords.push_back(records[record].rowid); });
        if (fresh) {
            plan.inserted.push_back(NewRange{pieces[start].lo, pieces[next - 1].hi, pieces[start].texts});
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
