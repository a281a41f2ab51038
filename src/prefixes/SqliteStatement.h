// A prepared statement of the prefix tool, finalized with its owner; values are bound, never
// pasted into the statement text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3_stmt;

namespace tarvel::prefixes {

class SqliteFile;

class SqliteStatement {
public:
    // Throws platform::Error when the statement cannot be prepared.
    SqliteStatement(SqliteFile& file, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, std::int64_t value);
    // nullopt binds NULL.
    void bind(int index, const std::optional<std::string>& text);
    // Steps once: true on a row, false when done. Throws platform::Error on failure.
    bool step();
    // Makes the statement ready to be bound and stepped again.
    void reset();

    bool isInteger(int column) const;
    std::int64_t integer(int column) const;
    // A column's text as the file holds it; nullopt for NULL.
    std::optional<std::string> text(int column) const;

private:
    SqliteFile& m_file;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace tarvel::prefixes
