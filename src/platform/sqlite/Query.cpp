// Statements behind the query interface; texts cross as UTF-8 in the file, GBK inside.
#include "Query.h"

#include "Connection.h"
#include "Database.h"
#include "Statement.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <strings.h>

namespace tarvel::platform {
namespace {

// SQLite's UTF-8 reason is converted to GBK and prefixed with the step that failed, e.g. "Cannot
// bind a value: ...".
[[noreturn]] void fail(const char* what, const sqlite::DatabaseError& error)
{
    throw Error(gbk::fromUtf8(std::string(what) + ": " + error.what()));
}

std::unique_ptr<sqlite::Statement> prepare(sqlite::Database& db, const std::string& sql,
                                           const std::vector<SqlValue>& values)
{
    std::unique_ptr<sqlite::Statement> stmt;
    try {
        // The caller's sql is GBK; SQLite is given UTF-8.
        stmt = std::make_unique<sqlite::Statement>(db, gbk::toUtf8(sql));
    } catch (const sqlite::DatabaseError& error) {
        fail("Cannot prepare the statement", error);
    }
    try {
        for (size_t i = 0; i < values.size(); ++i) {
            // Parameters count from 1: values[0] binds ?1.
            const int index = static_cast<int>(i) + 1;
            if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
                stmt->bind(index, *number);
            } else {
                // The converted string lives until the end of the statement, and bind has SQLite
                // copy the text, so the view never outlives its bytes.
                stmt->bind(index, std::string_view(gbk::toUtf8(std::get<std::string>(values[i]))));
            }
        }
    } catch (const sqlite::DatabaseError& error) {
        fail("Cannot bind a value", error);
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
    // Finalizes any previous statement first.
    close();
    // database() opens a closed connection.
    m_stmt = prepare(m_connection.database(), sql, values);
    // Recording the generation lets step() notice a close or reopen made after this point.
    m_generation = m_connection.generation();
    m_count = 0;
    m_eof = false;
    // An empty result leaves eof true and recordCount 0.
    step();
}

void Query::close()
{
    // m_count is kept, so recordCount still reads after close.
    m_stmt.reset();
    m_eof = true;
}

void Query::step()
{
    // The connection may have been closed under an open query (Start pressed again while a
    // walk yields): the walk then fails like any database failure. The closed database waits
    // for this statement to be finalized before it goes.
    if (m_connection.generation() != m_generation) {
        // Finalizing now lets the closed handle finish going away.
        m_stmt.reset();
        m_eof = true;
        throw Error("The connection was closed during the walk");
    }
    bool row = false;
    try {
        row = m_stmt->step();
    } catch (const sqlite::DatabaseError& error) {
        // eof is set first, so next() never steps a failed statement again.
        m_eof = true;
        fail("Cannot read the records", error);
    }
    // After the first row the count is 1, after the third it is 3.
    if (row) {
        ++m_count;
        return;
    }
    m_eof = true;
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
    const int columns = m_stmt->columnCount();
    for (int c = 0; c < columns; ++c) {
        const std::string_view column = m_stmt->columnName(c);
        // Comparing sizes first makes strncasecmp cover the whole name, not a prefix; when names
        // repeat, the first column wins.
        if (column.size() == name.size() && strncasecmp(column.data(), name.data(), name.size()) == 0) {
            // A NULL field reads as empty, and the copy to GBK is made before the next step
            // invalidates the view.
            return gbk::fromUtf8(m_stmt->textView(c));
        }
    }
    throw Error("No field named " + name);
}

void Query::execute(Connection& connection, const std::string& sql, const std::vector<SqlValue>& values)
{
    const std::unique_ptr<sqlite::Statement> stmt = prepare(connection.database(), sql, values);
    try {
        // Rows are stepped and dropped until done; no transaction is opened here.
        while (stmt->step()) {
        }
    } catch (const sqlite::DatabaseError& error) {
        fail("Cannot execute the statement", error);
    }
}

} // namespace tarvel::platform
