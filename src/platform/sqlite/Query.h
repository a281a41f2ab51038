// A query on a connection: a statement with bound values, walked record by record (end test,
// field by name as text, next), and its record count. Also direct execution of a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tarvel::platform {

namespace sqlite {
class Statement;
}

class Connection;

// A value bound to a statement's parameter: an integer or a GBK text.
using SqlValue = std::variant<std::int64_t, std::string>;

class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Prepares sql (values bound to ?1, ?2, ...) and steps to the first record. A closed
    // connection is opened first. Throws Error on any failure.
    void open(const std::string& sql, const std::vector<SqlValue>& values = {});
    void close();

    bool eof() const { return m_eof; }
    // The current record's field as GBK text; a field without value reads as empty text.
    // Column names match without regard to case. Throws Error for an unknown name.
    std::string fieldByName(const std::string& name) const;
    void next();
    // The number of records walked so far, the current one included.
    int recordCount() const { return m_count; }

    // Executes a statement directly; any rows it returns are dropped. Committed at once.
    static void execute(Connection& connection, const std::string& sql, const std::vector<SqlValue>& values = {});

private:
    void step();

    Connection& m_connection;
    std::unique_ptr<sqlite::Statement> m_stmt;
    bool m_eof = true;
    int m_count = 0;
    unsigned m_generation = 0;
};

} // namespace tarvel::platform
