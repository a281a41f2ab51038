// The prefix table TMobile of a myid.mdb as the import and the statistics see it: its records
// read in one pass, and a merge plan written back.
#pragma once

#include "PrefixMerge.h"
#include "TextPool.h"

#include <string>
#include <utility>
#include <vector>

namespace tarvel::prefixes {

class SqliteFile;

class PrefixTable {
public:
    // Throws platform::Error when the file has no table TMobile or its columns are missing.
    explicit PrefixTable(SqliteFile& file);

    // Every record, its texts interned in texts().
    std::vector<TableRecord> readRecords();
    TextPool& texts() { return m_texts; }
    // The distinct (Sec, City) pairs among the interned texts, NULLs left out.
    std::vector<std::pair<std::string, std::string>> places() const;

    // Deletes and inserts as planned; the caller holds the transaction.
    void apply(const MergePlan& plan);

private:
    SqliteFile& m_file;
    TextPool m_texts;
};

} // namespace tarvel::prefixes
