// Reading TMobile's records and writing a merge plan with prepared statements. The R*Tree,
// where the file has one, follows through its triggers.
#include "PrefixTable.h"

#include "platform/sqlite/Database.h"
#include "platform/sqlite/Statement.h"

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvel::core {

using platform::sqlite::DatabaseError;
using platform::sqlite::Statement;

namespace {

// The tools' failure lines and the window's error box tell these in the desktop's language.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::PrefixTable)
};

// Rows written by one statement.
constexpr std::size_t kRowsPerStatement = 32;

} // namespace

PrefixTable::PrefixTable(platform::sqlite::Database& database)
    : m_database(database)
{
    if (!m_database.hasTable("TMobile")) {
        throw DatabaseError(Texts::tr("the database has no table TMobile").toStdString());
    }
    try {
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
    Statement select(m_database, "select rowid, HB, HE, Sec, City, Type from TMobile");
    // The texts as the statement holds them until the next step: only new ones are copied.
    const auto textAt = [&](int column) {
        return select.type(column) == Statement::Type::Null ? std::nullopt
                                                            : std::optional<std::string_view>(select.textView(column));
    };
    while (select.step()) {
        TableRecord record;
        record.rowid = select.integer(0);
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
    // Many rows to a statement: a statement that fires the R*Tree's triggers copies each page it
    // changes into its own undo journal, once per statement, however many rows it changes.
    const auto repeated = [](std::string_view head, std::string_view each, std::string_view tail, std::size_t n) {
        std::string sql(head);
        for (std::size_t i = 0; i < n; ++i) {
            sql += i == 0 ? "" : ",";
            sql += each;
        }
        return sql + std::string(tail);
    };
    // Runs the statement sqlFor(rows) gives for rows rows at a time, bindRow(statement, row, i)
    // binding item i as its row-th row: whole chunks, then one row at a time.
    const auto inChunks = [this](std::size_t count, auto&& sqlFor, auto&& bindRow) {
        std::optional<Statement> chunk;
        std::optional<Statement> rest;
        for (std::size_t start = 0; start < count;) {
            const bool whole = count - start >= kRowsPerStatement;
            std::optional<Statement>& statement = whole ? chunk : rest;
            if (!statement) {
                statement.emplace(m_database, sqlFor(whole ? kRowsPerStatement : 1));
            }
            const std::size_t rows = whole ? kRowsPerStatement : 1;
            for (std::size_t row = 0; row < rows; ++row) {
                bindRow(*statement, static_cast<int>(row), start + row);
            }
            statement->step();
            statement->reset();
            start += rows;
        }
    };

    inChunks(
        removed.size(),
        [&](std::size_t rows) { return repeated("delete from TMobile where rowid in (", "?", ")", rows); },
        [&](Statement& statement, int row, std::size_t i) { statement.bind(row + 1, removed[i]); });

    inChunks(
        inserted.size(),
        [&](std::size_t rows) {
            return repeated("insert into TMobile(HB, HE, Sec, City, Type) values ", "(?, ?, ?, ?, ?)", "", rows);
        },
        [&](Statement& statement, int row, std::size_t i) {
            const NewRange& range = inserted[i];
            const TableTextsView t = m_texts.view(range.texts);
            const int first = row * 5 + 1;
            const auto bindText = [&](int index, const std::optional<std::string_view>& text) {
                if (text) {
                    statement.bind(index, *text);
                } else {
                    statement.bind(index, std::optional<std::string>());
                }
            };
            statement.bind(first, range.hb);
            statement.bind(first + 1, range.he);
            bindText(first + 2, t.sec);
            bindText(first + 3, t.city);
            bindText(first + 4, t.type);
        });
}

} // namespace tarvel::core
