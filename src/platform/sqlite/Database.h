// An open SQLite file, closed with its owner; plain statements, the table check and a
// transaction that rolls back unless committed. Every use of the SQLite C API in Tarvel goes
// through this folder.
#pragma once

#include <array>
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

    // The first 100 bytes of the main file, read through the file SQLite holds open: opening
    // the file a second time would not do, since closing any descriptor of a file drops every
    // POSIX lock the process holds on it, SQLite's own included. Read inside a
    // ReadTransaction, it is the header of the state that transaction sees. Throws
    // DatabaseError when the file cannot be read.
    std::array<unsigned char, 100> fileHeader();
    // Whether the path the file was opened by names another file now (or none): the file was
    // renamed, replaced or deleted since it was opened.
    bool fileHasMoved();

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

    // A read transaction that holds SQLite's shared lock from its start to its end: no other
    // connection can commit meanwhile, so the file stays as it was when it began.
    class ReadTransaction {
    public:
        // Begins (deferred) and reads the schema, which takes the shared lock. Throws
        // DatabaseError.
        explicit ReadTransaction(Database& database);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        Database& m_database;
    };

private:
    friend class Statement;
    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 0;
};

} // namespace tarvel::platform::sqlite
