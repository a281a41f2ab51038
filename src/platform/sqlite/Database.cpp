// Opening, plain statements, the table check and the rollback-unless-committed transaction.
#include "Database.h"

#include "Statement.h"

#include <sqlite3.h>

namespace tarvel::platform::sqlite {

// An extended result code keeps its primary code in the low byte, so masking with 0xFF lets one
// switch serve both kinds; any other code, SQLITE_OK included, maps to None.
DatabaseError::Shortage DatabaseError::shortageOf(int resultCode)
{
    switch (resultCode & 0xFF) {
    case SQLITE_NOMEM:
        return Shortage::Memory;
    case SQLITE_FULL:
        return Shortage::Disk;
    default:
        return Shortage::None;
    }
}

Database::Database(const std::string& path, Access access, int busyTimeoutMs)
{
    // Without SQLITE_OPEN_CREATE a missing file fails to open instead of being made; NOMUTEX
    // leaves the handle without its own mutex, so two threads must not use it at once.
    const int flags =
        (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle that carries the detailed message; it is
        // closed here because a constructor that throws never reaches the destructor.
        const std::string reason = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(reason, DatabaseError::shortageOf(rc));
    }
    // The busy timeout is set only once the handle exists.
    setBusyTimeout(busyTimeoutMs);
}

Database::~Database()
{
    // The _v2 close waits until every statement is finalized, so a Query still holding a statement
    // keeps the handle alive until it lets it go.
    sqlite3_close_v2(m_db);
}

void Database::readSchema()
{
    // Any statement that touches sqlite_master makes SQLite parse the schema; the count itself is
    // ignored.
    execute("select count(*) from sqlite_master");
}

void Database::execute(const char* sql)
{
    char* message = nullptr;
    // Runs each statement in sql in turn and stops at the first failure; the message SQLite
    // allocates is copied before it is freed.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        throw DatabaseError(reason, DatabaseError::shortageOf(rc));
    }
}

void Database::setBusyTimeout(int ms)
{
    sqlite3_busy_timeout(m_db, ms);
    m_busyTimeoutMs = ms;
}

bool Database::hasTable(const std::string& name)
{
    // The name is bound to ?1, never pasted in, and nocase matches "Orders" to a table named
    // "orders"; one row is enough, so step() alone gives the answer.
    Statement statement(*this, "select 1 from sqlite_master where type = 'table' and name = ?1 collate nocase");
    statement.bind(1, std::string_view(name));
    return statement.step();
}

int Database::userVersion()
{
    Statement statement(*this, "pragma user_version");
    return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

void Database::setUserVersion(int version)
{
    // A pragma takes no bound values; the number is made here, never taken from outside text.
    execute(("pragma user_version = " + std::to_string(version)).c_str());
}

std::array<unsigned char, 100> Database::fileHeader()
{
    std::array<unsigned char, 100> header{};
    sqlite3_file* file = nullptr;
    // SQLITE_FCNTL_FILE_POINTER hands back the sqlite3_file SQLite already holds open for "main",
    // which the header is read through.
    const int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) {
        throw DatabaseError("cannot reach the database file", DatabaseError::shortageOf(rc));
    }
    // xRead returns a status code, not a byte count.
    const int read = file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0);
    // A short file reads as zeros past its end: no header of a file that has one.
    if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ) {
        throw DatabaseError(std::string("cannot read the database header: ") + sqlite3_errstr(read),
                            DatabaseError::shortageOf(read));
    }
    return header;
}

bool Database::fileHasMoved()
{
    int moved = 1;
    // A file system SQLite cannot ask counts as moved: whoever asks must not rely on the path.
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        return true;
    }
    return moved != 0;
}

Database::ReadTransaction::ReadTransaction(Database& database)
    : m_database(database)
{
    m_database.execute("begin");
    try {
        // A plain begin is deferred and takes no lock; this first read takes the shared lock. On
        // failure the rollback's own result is ignored so that the original error is the one
        // rethrown.
        m_database.readSchema();
    } catch (...) {
        sqlite3_exec(m_database.m_db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

Database::ReadTransaction::~ReadTransaction()
{
    // Nothing was written: ending it only lets the shared lock go.
    sqlite3_exec(m_database.m_db, "rollback", nullptr, nullptr, nullptr);
}

Database::Transaction::Transaction(Database& database)
    : m_database(database)
{
    // Takes the write lock at once, so it can wait up to the busy timeout and then throw.
    m_database.execute("begin immediate");
}

Database::Transaction::~Transaction()
{
    // Only a successful commit clears m_open; if commit throws, the destructor still rolls back.
    if (m_open) {
        sqlite3_exec(m_database.m_db, "rollback", nullptr, nullptr, nullptr);
    }
}

void Database::Transaction::commit()
{
    m_database.execute("commit");
    m_open = false;
}

} // namespace tarvel::platform::sqlite
