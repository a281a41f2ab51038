// Reading TMobile's records and writing a merge plan with prepared statements. The R*Tree,
// where the file has one, follows through its triggers.
#include "PrefixTable.h"

#include "platform/sqlite/Database.h"
#include "platform/sqlite/Statement.h"

#include <QCoreApplication>
#include <QString>

#include <set>

namespace tarvel::core {

using platform::sqlite::DatabaseError;
using platform::sqlite::Statement;

namespace {

// The tools' failure lines and the window's error box tell these in the desktop's language.
class Texts {
    // Gives Texts a static tr() whose translation context is the name tarvel::core::PrefixTable,
    // so these messages are looked up under that class's context.
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::PrefixTable)
};

} // namespace

PrefixTable::PrefixTable(platform::sqlite::Database& database)
    : m_database(database)
{
    // The table is checked first, so a missing table gets its own message rather than the column
    // message below.
    if (!m_database.hasTable("TMobile")) {
        throw DatabaseError(Texts::tr("the database has no table TMobile").toStdString());
    }
    try {
        // "limit 0" only prepares the select and returns no rows; preparing fails when a named
        // column is missing, and the catch rewraps that failure, passing on the caught error's
        // shortage().
        Statement probe(m_database, "select rowid, HB, HE, Sec, City, Type from TMobile limit 0");
    } catch (const DatabaseError& e) {
        throw DatabaseError(Texts::tr("the table TMobile lacks a column HB, HE, Sec, City or Type: %1")
                                .arg(QString::fromUtf8(e.what()))
                                .toStdString(),
                            e.shortage());
    }
}

std::vector<TableRecord> PrefixTable::readRecords()
{
    std::vector<TableRecord> records;
    // The column order here fixes the indexes 0 to 5 read below.
    Statement select(m_database, "select rowid, HB, HE, Sec, City, Type from TMobile");
    // The texts as the statement holds them until the next step: only new ones are copied.
    const auto textAt = [&](int column) {
        // A NULL column becomes nullopt rather than an empty view, so a NULL text and an empty
        // text intern as different triples.
        return select.type(column) == Statement::Type::Null ? std::nullopt
                                                            : std::optional<std::string_view>(select.textView(column));
    };
    while (select.step()) {
        TableRecord record;
        record.rowid = select.integer(0);
        // A record counts as a range only when both HB and HE are integers and HB <= HE; HB
        // 1380000 with HE 1379999 gives false, though the record is still kept.
        record.isRange = select.isInteger(1) && select.isInteger(2);
        record.hb = select.integer(1);
        record.he = select.integer(2);
        record.isRange = record.isRange && record.hb <= record.he;
        record.texts = m_texts.intern(TableTextsView{textAt(3), textAt(4), textAt(5)});
        records.push_back(record);
    }
    return records;
}

std::vector<std::pair<std::string, std::string>> PrefixTable::places() const
{
    // The set drops duplicate pairs and sorts them, so a Sec and City seen with several Types
    // appear once; a triple with NULL Sec or City is left out.
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        const TableTextsView t = m_texts.view(static_cast<std::uint32_t>(i));
        if (t.sec && t.city) {
            seen.emplace(*t.sec, *t.city);
        }
    }
    return {seen.begin(), seen.end()};
}

void PrefixTable::apply(const std::vector<std::int64_t>& removed, const std::vector<NewRange>& inserted)
{
    // Each row is stepped and then reset, so the one prepared statement can be rebound and run
    // again for the next rowid.
    Statement remove(m_database, "delete from TMobile where rowid = ?1");
    for (const std::int64_t rowid : removed) {
        remove.bind(1, rowid);
        remove.step();
        remove.reset();
    }
    Statement insert(m_database, "insert into TMobile(HB, HE, Sec, City, Type) values (?1, ?2, ?3, ?4, ?5)");
    // A missing text is bound as an empty optional, so a NULL field is written back as NULL rather
    // than as empty text.
    const auto bindText = [&](int index, const std::optional<std::string_view>& text) {
        if (text) {
            insert.bind(index, *text);
        } else {
            insert.bind(index, std::optional<std::string>());
        }
    };
    for (const NewRange& range : inserted) {
        const TableTextsView t = m_texts.view(range.texts);
        insert.bind(1, range.hb);
        insert.bind(2, range.he);
        bindText(3, t.sec);
        bindText(4, t.city);
        bindText(5, t.type);
        insert.step();
        insert.reset();
    }
}

} // namespace tarvel::core
