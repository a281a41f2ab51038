// An open SQLite file, closed with its owner; plain statements, the table check and a
// transaction that rolls back unless committed. Every use of the SQLite C API in Tarvel goes
// through this folder.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace tarvel::platform::sqlite {

// A failure of the database, with SQLite's reason (UTF-8, as SQLite writes it). The window's
// connection turns it into the project's GBK error; the tools print it as it is.
class DatabaseError : public std::runtime_error {
public:
    // What ran out, when the failure is that something did: the tools end with a status of
    // their own for a full disk and for memory, apart from a bad file.
    enum class Shortage { None, Memory, Disk };

    explicit DatabaseError(const std::string& reason, Shortage shortage = Shortage::None)
        : std::runtime_error(reason)
        , m_shortage(shortage)
    {
    }
    Shortage shortage() const { return m_shortage; }

    // The shortage behind an SQLite result code (primary or extended).
    static Shortage shortageOf(int resultCode);

private:
    Shortage m_shortage;
};

class Database {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Opens an existing file (never creates one). path: the system's own spelling. Throws
    // DatabaseError with SQLite's reason.
    Database(const std::string& path, Access access, int busyTimeoutMs);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // SQLite reads a file lazily: reading its schema makes a file that is no database, or
    // cannot be read, fail here rather than half-way. Throws DatabaseError.
    void readSchema();
    // Runs statements without results. Throws DatabaseError.
    void execute(const char* sql);
    // Whether a table (or virtual table) of that name exists, matched as SQL matches names.
    bool hasTable(const std::string& name);
    // The file's user_version, a number the file's maker keeps in its header. Throws
    // DatabaseError.
    int userVersion();
    void setUserVersion(int version);

    // How long a statement waits for another connection's lock before it fails as busy.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        // Immediate: the rows read inside it are the ones its writes replace.
        explicit Transaction(Database& database);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& m_database;
        bool m_open = true;
    };

private:
    friend class Statement;
    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 0;
};

} // namespace tarvel::platform::sqlite
