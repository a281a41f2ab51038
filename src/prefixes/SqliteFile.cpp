// Opening, plain statements and the rollback-unless-committed transaction.
#include "SqliteFile.h"

#include "SqliteStatement.h"

#include "platform/Error.h"

#include <sqlite3.h>

namespace tarvel::prefixes {

SqliteFile::SqliteFile(const std::string& path, bool writable)
{
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw platform::Error("cannot open the database: " + reason);
    }
    // Tarvel itself may be writing a web answer at this moment.
    sqlite3_busy_timeout(m_db, 5000);
    // SQLite reads lazily: make a file that is no database fail here, not half-way.
    execute("select count(*) from sqlite_master", "cannot read the database");
}

SqliteFile::~SqliteFile()
{
    sqlite3_close(m_db);
}

void SqliteFile::execute(const char* sql, const char* what)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw platform::Error(std::string(what) + ": " + reason);
    }
}

bool SqliteFile::hasTable(const char* name)
{
    SqliteStatement statement(*this, "select 1 from sqlite_master where type = 'table' and name = ?1 collate nocase");
    statement.bind(1, std::string(name));
    return statement.step();
}

SqliteFile::Transaction::Transaction(SqliteFile& file)
    : m_file(file)
{
    // Immediate: the records read for the merge are the ones the writes replace.
    m_file.execute("begin immediate", "cannot start a transaction");
}

SqliteFile::Transaction::~Transaction()
{
    if (m_open) {
        sqlite3_exec(m_file.handle(), "rollback", nullptr, nullptr, nullptr);
    }
}

void SqliteFile::Transaction::commit()
{
    m_file.execute("commit", "cannot commit the changes");
    m_open = false;
}

} // namespace tarvel::prefixes
