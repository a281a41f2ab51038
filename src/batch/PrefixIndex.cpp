// Reading TMobile into the direct array. Bounds compare as the table's own statement
// compares them: a text bound is above every number, a missing one holds nothing.
#include "PrefixIndex.h"

#include "platform/Connection.h"
#include "platform/Error.h"
#include "platform/Gbk.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvel::batch {
namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Bounds wider than any prefix; they are clamped to the array afterwards.
constexpr double kBelowAll = -1.0;
constexpr double kAboveAll = 1e12;

// The lowest prefix a lower bound lets in, or nothing when no number is >= the bound.
std::optional<double> lowerBound(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return std::ceil(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return std::nullopt;
    default:
        // Texts and blobs sort above every number: no prefix reaches them.
        return std::nullopt;
    }
}

// The highest prefix an upper bound lets in, or nothing when no number is <= the bound.
std::optional<double> upperBound(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return std::floor(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return std::nullopt;
    default:
        return kAboveAll;
    }
}

std::string columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

} // namespace

PrefixIndex::PrefixIndex()
    : m_slots(kLastPrefix - kFirstPrefix + 1, kEmpty)
{
}

void PrefixIndex::load(platform::Connection& connection)
{
    sqlite3* db = connection.handle();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "select HB, HE, Sec, City, Type from TMobile order by rowid", -1, &raw, nullptr) !=
        SQLITE_OK) {
        throw platform::Error(
            platform::gbk::fromUtf8(std::string("Cannot read the table TMobile: ") + sqlite3_errmsg(db)));
    }
    Statement stmt(raw);

    // Most records share a handful of names: convert each distinct text once.
    std::unordered_map<std::string, std::string> converted;
    const auto gbkText = [&converted](std::string utf8) {
        auto found = converted.find(utf8);
        if (found == converted.end()) {
            std::string gbk = platform::gbk::fromUtf8(utf8);
            found = converted.emplace(std::move(utf8), std::move(gbk)).first;
        }
        return found->second;
    };

    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const std::optional<double> low = lowerBound(stmt.get(), 0);
        const std::optional<double> high = upperBound(stmt.get(), 1);
        PrefixRecord record{gbkText(columnText(stmt.get(), 2)), gbkText(columnText(stmt.get(), 3)),
                            gbkText(columnText(stmt.get(), 4))};
        if (!low || !high) {
            continue;
        }
        const double first = std::max(*low, static_cast<double>(kFirstPrefix));
        const double last = std::min(*high, static_cast<double>(kLastPrefix));
        if (first > last) {
            continue;
        }
        const auto id = static_cast<std::uint32_t>(m_records.size());
        m_records.push_back(std::move(record));
        m_identity.push_back(id);
        for (auto prefix = static_cast<std::uint32_t>(first); prefix <= static_cast<std::uint32_t>(last); ++prefix) {
            cover(prefix, id);
        }
    }
    if (rc != SQLITE_DONE) {
        throw platform::Error(
            platform::gbk::fromUtf8(std::string("Cannot read the table TMobile: ") + sqlite3_errmsg(db)));
    }
}

void PrefixIndex::add(std::uint32_t prefix, PrefixRecord record)
{
    if (prefix < kFirstPrefix || prefix > kLastPrefix) {
        return;
    }
    const auto id = static_cast<std::uint32_t>(m_records.size());
    m_records.push_back(std::move(record));
    m_identity.push_back(id);
    cover(prefix, id);
}

void PrefixIndex::cover(std::uint32_t prefix, std::uint32_t id)
{
    std::uint32_t& slot = m_slots[prefix - kFirstPrefix];
    if (slot == kEmpty) {
        slot = id;
    } else if ((slot & kShared) == 0) {
        const auto shared = static_cast<std::uint32_t>(m_shared.size());
        m_shared.push_back({slot, id});
        slot = kShared | shared;
    } else {
        m_shared[slot & ~kShared].push_back(id);
    }
}

std::size_t PrefixIndex::coveredPrefixes() const
{
    std::size_t covered = 0;
    for (const std::uint32_t slot : m_slots) {
        covered += slot != kEmpty ? 1 : 0;
    }
    return covered;
}

} // namespace tarvel::batch
