// An open SQLite file for the prefix tool, closed with its owner. The tool works on the C API
// directly: its bulk merge runs in one transaction and keeps texts as the UTF-8 the file holds.
#pragma once

#include <string>

struct sqlite3;

namespace tarvel::prefixes {

class SqliteFile {
public:
    // Opens an existing file (never creates one), for reading only unless writable. Throws
    // platform::Error with SQLite's reason.
    SqliteFile(const std::string& path, bool writable);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs statements without results; throws platform::Error naming what failed.
    void execute(const char* sql, const char* what);
    // Whether a table of that name exists, matched as SQL matches names (without case).
    bool hasTable(const char* name);

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(SqliteFile& file);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        SqliteFile& m_file;
        bool m_open = true;
    };

private:
    sqlite3* m_db = nullptr;
};

} // namespace tarvel::prefixes
