// Binding, stepping and reading columns on a prepared statement.
#include "SqliteStatement.h"

#include "SqliteFile.h"

#include "platform/Error.h"

#include <sqlite3.h>

namespace tarvel::prefixes {

SqliteStatement::SqliteStatement(SqliteFile& file, const char* sql)
    : m_file(file)
{
    // With length -1 the text is read up to its NUL. The reason is taken before the handle is
    // finalized and the throw, because no destructor runs for a constructor that throws.
    if (sqlite3_prepare_v2(file.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(file.handle());
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw platform::Error("cannot prepare a statement: " + reason);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text)
{
    if (text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away after binding;
        // the size keeps any embedded NUL.
        sqlite3_bind_text(m_stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(m_stmt, index);
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, such as a busy database or a broken constraint, throws with the connection's
    // message.
    throw platform::Error(std::string("the database failed: ") + sqlite3_errmsg(m_file.handle()));
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // Bindings are cleared as well, so a parameter left unbound in the next round is NULL rather
    // than the last value.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::isInteger(int column) const
{
    // The type is the stored type in the current row, so a text "123" is not an integer.
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::optional<std::string> SqliteStatement::text(int column) const
{
    // NULL is told apart from empty text by the type, before sqlite3_column_text is called.
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The length comes from sqlite3_column_bytes, called after the text, so it counts the UTF-8
    // bytes and keeps embedded NULs.
    return std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

} // namespace tarvel::prefixes
