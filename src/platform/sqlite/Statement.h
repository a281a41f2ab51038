// A prepared statement, finalized with its owner: values bound (never pasted into the
// statement text), stepped, and its columns read by type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace tarvel::platform::sqlite {

class Database;

class Statement {
public:
    enum class Type { Integer, Real, Text, Blob, Null };

    // sql: UTF-8. Throws DatabaseError when the statement cannot be prepared.
    Statement(Database& database, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::int64_t value);
    // text: UTF-8.
    void bind(int index, std::string_view text);
    // nullopt binds NULL.
    void bind(int index, const std::optional<std::string>& text);
    // Steps once: true on a row, false when done. Throws DatabaseError on failure.
    bool step();
    // Makes the statement ready to be bound and stepped again.
    void reset();

    int columnCount() const;
    // A column's name as the statement gives it.
    std::string_view columnName(int column) const;
    Type type(int column) const;
    bool isInteger(int column) const { return type(column) == Type::Integer; }
    std::int64_t integer(int column) const;
    double real(int column) const;
    // A column's text as the file holds it (UTF-8); nullopt for NULL.
    std::optional<std::string> text(int column) const;
    // The column's text, empty for NULL; valid until the next step.
    std::string_view textView(int column) const;

private:
    // Throws DatabaseError with the connection's last reason.
    [[noreturn]] void fail() const;

    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace tarvel::platform::sqlite
