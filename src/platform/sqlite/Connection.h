// A database connection opened from a connection string whose "Data Source" names a SQLite
// file. The file must exist: opening never creates it.
#pragma once

#include <memory>
#include <string>

namespace tarvel::platform {

namespace sqlite {
class Database;
}

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // GBK text of the form "Key=Value;Key=Value"; only Data Source is used.
    void setConnectionString(const std::string& text);
    const std::string& connectionString() const { return m_connectionString; }
    // A database file named directly by its path as the system spells it; when set it takes the
    // place of the connection string's Data Source, whose GBK text cannot name every folder.
    void setDatabaseFile(const std::string& path) { m_databaseFile = path; }
    // Opens the file for reading only (a tool that only looks up needs no write access).
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Opens the file named by Data Source; throws Error when it cannot.
    void open();
    // Closing a closed connection does nothing.
    void close();
    bool connected() const { return m_db != nullptr; }
    // Changes with every open and close, so a query can tell that its statement belongs to
    // a database handle that is gone.
    unsigned generation() const { return m_generation; }
    // The login prompt of the original design; always off here, kept as a setting.
    bool loginPrompt() const { return false; }

    // The open database; opens the connection first when it is closed.
    sqlite::Database& database();

    // The value of one key of a connection string, matched without regard to case; empty
    // when absent.
    static std::string property(const std::string& connectionString, const std::string& key);

private:
    std::string m_connectionString;
    std::string m_databaseFile;
    bool m_readOnly = false;
    std::unique_ptr<sqlite::Database> m_db;
    unsigned m_generation = 0;
};

} // namespace tarvel::platform
