// Reading TMobile's records and writing a merge plan with prepared statements. The R*Tree,
// where the file has one, follows through its triggers.
#include "PrefixTable.h"

#include "SqliteFile.h"
#include "SqliteStatement.h"

#include "platform/Error.h"

#include <set>

namespace tarvel::prefixes {

PrefixTable::PrefixTable(SqliteFile& file)
    : m_file(file)
{
    // The table is checked first, so a missing table gets its own message rather than a failed
    // statement.
    if (!m_file.hasTable("TMobile")) {
        throw platform::Error("the database has no table TMobile");
    }
    try {
        // With limit 0 no row is read; preparing alone fails when a column is missing, and that
        // error is reworded here.
        SqliteStatement probe(m_file, "select rowid, HB, HE, Sec, City, Type from TMobile limit 0");
    } catch (const platform::Error& e) {
        throw platform::Error(std::string("the table TMobile lacks a column HB, HE, Sec, City or Type: ") + e.what());
    }
}

std::vector<TableRecord> PrefixTable::readRecords()
{
    std::vector<TableRecord> records;
    SqliteStatement select(m_file, "select rowid, HB, HE, Sec, City, Type from TMobile");
    while (select.step()) {
        TableRecord record;
        record.rowid = select.integer(0);
        // A range needs both HB and HE stored as integers and HB no greater than HE; integer() is
        // still read for other values, as SQLite converts them.
        record.isRange = select.isInteger(1) && select.isInteger(2);
        record.hb = select.integer(1);
        record.he = select.integer(2);
        record.isRange = record.isRange && record.hb <= record.he;
        // Equal (Sec, City, Type) triples share one entry, and its index is what places() and
        // apply() look up.
        record.texts = m_texts.intern(TableTexts{select.text(3), select.text(4), select.text(5)});
        records.push_back(record);
    }
    return records;
}

std::vector<std::pair<std::string, std::string>> PrefixTable::places() const
{
    // The set drops repeated pairs and sorts them.
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        const TableTexts& t = m_texts.at(static_cast<std::uint32_t>(i));
        if (t.sec && t.city) {
            seen.emplace(*t.sec, *t.city);
        }
    }
    return {seen.begin(), seen.end()};
}

void PrefixTable::apply(const MergePlan& plan)
{
    // Deletes run before inserts, each on one prepared statement that is reset and cleared between
    // rows.
    SqliteStatement remove(m_file, "delete from TMobile where rowid = ?1");
    for (const std::int64_t rowid : plan.removed) {
        remove.bind(1, rowid);
        remove.step();
        remove.reset();
    }
    // Rowid is left out, so SQLite gives each new range its own.
    SqliteStatement insert(m_file, "insert into TMobile(HB, HE, Sec, City, Type) values (?1, ?2, ?3, ?4, ?5)");
    for (const NewRange& range : plan.inserted) {
        // range.texts must index this table's pool, so readRecords must have filled it.
        const TableTexts& t = m_texts.at(range.texts);
        insert.bind(1, range.hb);
        insert.bind(2, range.he);
        insert.bind(3, t.sec);
        insert.bind(4, t.city);
        insert.bind(5, t.type);
        insert.step();
        insert.reset();
    }
}

} // namespace tarvel::prefixes
