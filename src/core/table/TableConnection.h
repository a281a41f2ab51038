// The prefix table as the window and tarvel-lookup --web reach it: a connection to myid.mdb,
// the walk over the records that hold a key's prefix, and the table's size. Nothing here
// names the database layer beneath, so the window asks the table only through core.
#pragma once

#include "PrefixIndex.h"
#include "PrefixStatements.h"

#include <memory>
#include <string>

namespace tarvel::platform {
class Connection;
class Query;
} // namespace tarvel::platform

namespace tarvel::core {

class TableConnection {
public:
    TableConnection();
    ~TableConnection();
    TableConnection(const TableConnection&) = delete;
    TableConnection& operator=(const TableConnection&) = delete;

    // GBK text of the form "Key=Value;Key=Value"; only Data Source is used.
    void setConnectionString(const std::string& text);
    const std::string& connectionString() const;
    // The database file named directly by its path as the system spells it; when set it takes
    // the place of the connection string's Data Source, whose GBK text cannot name every folder.
    void setDatabaseFile(const std::string& path);
    // Opens the file for reading only.
    void setReadOnly(bool readOnly);

    // Opens the file (which must exist: opening never creates it); throws platform::Error when
    // it cannot.
    void open();
    // Closing a closed connection does nothing.
    void close();
    bool connected() const;
    // Changes with every open and close.
    unsigned generation() const;
    // The login prompt of the original design; always off, kept as a setting.
    bool loginPrompt() const;

    // From now until the connection closes, reads fail at once while another program holds the
    // table's lock instead of waiting for it (a store sets its own wait). Opens the connection
    // first when it is closed; throws platform::Error when it cannot.
    void readWithoutWaiting();
    // The in-memory index of the table's records, taken from the index cache when it holds the
    // table as it is now (loadIndex); path is the database file in the system's spelling.
    // Throws platform::Error when the table cannot be read.
    PrefixIndex readIndex(const std::string& path);

    // The connection itself, for core's statements and the tools, which may reach the
    // database layer.
    platform::Connection& connection() { return *m_connection; }

private:
    std::unique_ptr<platform::Connection> m_connection;
};

// The records of TMobile whose range holds a key's prefix, walked one by one in the order they
// were stored: the local lookup. The connection is opened first when it is closed.
class PrefixRecords {
public:
    // Opens the walk for key's first 7 bytes, which the table is asked only as a number.
    // Throws platform::Error when they are not digits or the table cannot be read.
    PrefixRecords(TableConnection& table, const std::string& key);
    ~PrefixRecords();
    PrefixRecords(const PrefixRecords&) = delete;
    PrefixRecords& operator=(const PrefixRecords&) = delete;

    bool atEnd() const;
    // The current record's texts (GBK). Throws platform::Error.
    PrefixTexts current() const;
    // Throws platform::Error.
    void next();
    // The records walked so far, the current one included.
    int count() const;

private:
    std::unique_ptr<platform::Query> m_query;
};

// How much the table holds, as the database writes the numbers.
struct TableSize {
    std::string ranges;   // records
    std::string prefixes; // seven-digit prefixes their ranges cover
};

// The size of the table TMobile in the database file at path (the system's own spelling),
// opened for reading only and closed again. Throws platform::Error.
TableSize readTableSize(const std::string& path);

} // namespace tarvel::core
