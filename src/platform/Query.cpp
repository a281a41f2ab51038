// SQLite statements behind the query interface; texts cross as UTF-8 in the file, GBK inside.
#include "Query.h"

#include "Connection.h"
#include "Error.h"
#include "Gbk.h"

#include <sqlite3.h>

#include <strings.h>

namespace tarvel::platform {
namespace {

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw Error(gbk::fromUtf8(std::string(what) + ": " + sqlite3_errmsg(db)));
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values)
{
    sqlite3_stmt* stmt = nullptr;
    // The SQL arrives in GBK and is converted to UTF-8 for SQLite. A failed prepare finalizes
    // whatever statement was made before throwing.
    if (sqlite3_prepare_v2(db, gbk::toUtf8(sql).c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(db, "Cannot prepare the statement");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite parameters are numbered from 1, so values[0] binds ?1.
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            rc = sqlite3_bind_int64(stmt, index, *number);
        } else {
            const std::string utf8 = gbk::toUtf8(std::get<std::string>(values[i]));
            // SQLITE_TRANSIENT makes SQLite copy the text, since the converted string is destroyed
            // at the end of this iteration.
            rc = sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(db, "Cannot bind a value");
        }
    }
    return stmt;
}

} // namespace

Query::Query(Connection& connection)
    : m_connection(connection)
{
}

Query::~Query()
{
    close();
}

void Query::open(const std::string& sql, const std::vector<SqlValue>& values)
{
    // Any statement still open is finalized first, so one Query holds at most one statement.
    close();
    m_stmt = prepare(m_connection.handle(), sql, values);
    // Records which open of the connection this statement belongs to, for step to compare against.
    m_generation = m_connection.generation();
    m_count = 0;
    m_eof = false;
    // Steps to the first row at once, so eof is already true for a query that returns nothing.
    step();
}

void Query::close()
{
    // Finalizing a null statement does nothing in SQLite, so closing twice is harmless.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_eof = true;
}

void Query::step()
{
    // The connection may have been closed under an open query (Start pressed again while a
    // walk yields): the walk then fails like any database failure.
    if (m_connection.generation() != m_generation) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_eof = true;
        throw Error("The connection was closed during the walk");
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        // m_count counts rows read so far, the current row included.
        ++m_count;
        return;
    }
    m_eof = true;
    // Eof is set before the error check, so a failed read also ends the walk.
    if (rc != SQLITE_DONE) {
        fail(sqlite3_db_handle(m_stmt), "Cannot read the records");
    }
}

void Query::next()
{
    if (!m_eof) {
        step();
    }
}

std::string Query::fieldByName(const std::string& name) const
{
    if (m_stmt == nullptr || m_eof) {
        throw Error("No current record");
    }
    const int columns = sqlite3_column_count(m_stmt);
    for (int c = 0; c < columns; ++c) {
        // Column names are compared without regard to case, and the first matching column is used.
        if (strcasecmp(sqlite3_column_name(m_stmt, c), name.c_str()) == 0) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
            // A NULL field gives empty text, the same as an empty string.
            if (text == nullptr) {
                return {};
            }
            // The length comes from sqlite3_column_bytes, so text holding zero bytes is kept
            // whole. It is converted from UTF-8 back to GBK.
            return gbk::fromUtf8(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, c))));
        }
    }
    throw Error("No field named " + name);
}

void Query::execute(Connection& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    sqlite3* db = connection.handle();
    sqlite3_stmt* stmt = prepare(db, sql, values);
    int rc = SQLITE_ROW;
    // Any rows the statement returns are stepped through and discarded until it finishes or fails.
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    // The statement is finalized before the result is checked, so it is released on failure too.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        fail(db, "Cannot execute the statement");
    }
}

} // namespace tarvel::platform
