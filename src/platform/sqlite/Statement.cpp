// Binding, stepping and reading columns on a prepared statement.
#include "Statement.h"

#include "Database.h"

#include <sqlite3.h>

namespace tarvel::platform::sqlite {

Statement::Statement(Database& database, std::string_view sql)
{
    // The length is passed, so sql need not end in a NUL; only the first statement in it is
    // compiled.
    const int rc = sqlite3_prepare_v2(database.m_db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before finalizing; m_stmt is reset so the destructor does not
        // finalize it again.
        const std::string reason = sqlite3_errmsg(database.m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DatabaseError(reason, DatabaseError::shortageOf(rc));
    }
}

void Statement::fail() const
{
    // The handle comes from the statement itself, and the extended code lets shortageOf tell a
    // full disk or memory from other failures.
    sqlite3* db = sqlite3_db_handle(m_stmt);
    throw DatabaseError(sqlite3_errmsg(db), DatabaseError::shortageOf(sqlite3_extended_errcode(db)));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) {
        fail();
    }
}

void Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so it only has to live for this call.
    if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail();
    }
}

void Statement::bind(int index, const std::optional<std::string>& text)
{
    if (text) {
        bind(index, std::string_view(*text));
    } else if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) {
        fail();
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // fail() never returns, so busy, constraint and other errors all leave as DatabaseError.
    fail();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // Clearing the bindings sets every parameter back to NULL before the next use.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

std::string_view Statement::columnName(int column) const
{
    const char* name = sqlite3_column_name(m_stmt, column);
    // A null name becomes an empty view.
    return name != nullptr ? std::string_view(name) : std::string_view();
}

Statement::Type Statement::type(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Real;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        // SQLITE_NULL and any unknown code both read as Null.
        return Type::Null;
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::optional<std::string> Statement::text(int column) const
{
    // Checked first because textView gives NULL and empty text the same empty result.
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return std::string(textView(column));
}

std::string_view Statement::textView(int column) const
{
    // The text is fetched before its length, so that the length is the byte count of that UTF-8
    // text.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (bytes == nullptr) {
        return {};
    }
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

} // namespace tarvel::platform::sqlite
