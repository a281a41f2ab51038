// Reading TMobile into the direct array. Bounds compare as the table's own statement
// compares them: a text bound is above every number, a missing one holds nothing.
#include "PrefixIndex.h"

#include "platform/sqlite/Database.h"
#include "platform/sqlite/Statement.h"
#include "platform/text/Gbk.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvel::core {
namespace {

using platform::sqlite::Statement;

// Bounds wider than any prefix; they are clamped to the array afterwards.
constexpr double kAboveAll = 1e12;

// The lowest prefix a lower bound lets in, or nothing when no number is >= the bound.
std::optional<double> lowerBound(const Statement& stmt, int column)
{
    switch (stmt.type(column)) {
    case Statement::Type::Integer:
        return static_cast<double>(stmt.integer(column));
    case Statement::Type::Real:
        return std::ceil(stmt.real(column));
    case Statement::Type::Null:
        return std::nullopt;
    default:
        // Texts and blobs sort above every number: no prefix reaches them.
        return std::nullopt;
    }
}

// The highest prefix an upper bound lets in, or nothing when no number is <= the bound.
std::optional<double> upperBound(const Statement& stmt, int column)
{
    switch (stmt.type(column)) {
    case Statement::Type::Integer:
        return static_cast<double>(stmt.integer(column));
    case Statement::Type::Real:
        return std::floor(stmt.real(column));
    case Statement::Type::Null:
        return std::nullopt;
    default:
        return kAboveAll;
    }
}

} // namespace

PrefixIndex::PrefixIndex()
    : m_slots(kLastPrefix - kFirstPrefix + 1, kEmpty)
{
}

void PrefixIndex::load(platform::sqlite::Database& database)
{
    try {
        loadRecords(database);
    } catch (const platform::sqlite::DatabaseError& error) {
        throw platform::sqlite::DatabaseError(std::string("Cannot read the table TMobile: ") + error.what(),
                                              error.shortage());
    }
}

void PrefixIndex::loadRecords(platform::sqlite::Database& database)
{
    Statement stmt(database, "select HB, HE, Sec, City, Type from TMobile order by rowid");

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

    while (stmt.step()) {
        const std::optional<double> low = lowerBound(stmt, 0);
        const std::optional<double> high = upperBound(stmt, 1);
        PrefixRecord record{gbkText(std::string(stmt.textView(2))), gbkText(std::string(stmt.textView(3))),
                            gbkText(std::string(stmt.textView(4)))};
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

} // namespace tarvel::core
