// The prefix table TMobile of a myid.mdb as a whole, as the import and the statistics see it:
// its records read in one pass, and planned deletions and insertions written back.
#pragma once

#include "TextPool.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::platform::sqlite {
class Database;
}

namespace tarvel::core {

struct TableRecord {
    std::int64_t rowid = 0;
    std::int64_t hb = 0;
    std::int64_t he = 0;
    std::uint32_t texts = 0;
    // False for a record whose HB or HE is no integer, or HB > HE: it holds no prefix a merge
    // can reason about, so it is left as it is.
    bool isRange = true;
};

// A range to be stored, its texts named in the table's TextPool.
struct NewRange {
    std::int64_t hb = 0;
    std::int64_t he = 0;
    std::uint32_t texts = 0;

    bool operator==(const NewRange&) const = default;
};

class PrefixTable {
public:
    // Throws platform::sqlite::DatabaseError when the file has no table TMobile or its
    // columns are missing.
    explicit PrefixTable(platform::sqlite::Database& database);

    // Every record, its texts interned in texts().
    std::vector<TableRecord> readRecords();
    TextPool& texts() { return m_texts; }
    // The distinct (Sec, City) pairs among the interned texts, NULLs left out.
    std::vector<std::pair<std::string, std::string>> places() const;

    // Deletes the records (rowids) and inserts the ranges; the caller holds the transaction.
    void apply(const std::vector<std::int64_t>& removed, const std::vector<NewRange>& inserted);

private:
    platform::sqlite::Database& m_database;
    TextPool m_texts;
};

} // namespace tarvel::core
