// Thin: every call goes to the database layer's connection and query.
#include "TableConnection.h"

#include "IndexCache.h"

#include "core/key/NormalizeNumber.h"

#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Query.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

namespace tarvel::core {

TableConnection::TableConnection()
    : m_connection(std::make_unique<platform::Connection>())
{
}

// The destructor is defined here rather than in the header because platform::Connection is only
// forward-declared there, and std::unique_ptr needs the complete type to delete it.
TableConnection::~TableConnection() = default;

void TableConnection::setConnectionString(const std::string& text)
{
    m_connection->setConnectionString(text);
}

const std::string& TableConnection::connectionString() const
{
    return m_connection->connectionString();
}

void TableConnection::setDatabaseFile(const std::string& path)
{
    m_connection->setDatabaseFile(path);
}

void TableConnection::setReadOnly(bool readOnly)
{
    m_connection->setReadOnly(readOnly);
}

void TableConnection::open()
{
    m_connection->open();
}

void TableConnection::close()
{
    m_connection->close();
}

void TableConnection::readWithoutWaiting()
{
    // A busy timeout of zero makes SQLite return busy at once instead of retrying while another
    // program holds the lock.
    m_connection->database().setBusyTimeout(0);
}

PrefixIndex TableConnection::readIndex(const std::string& path)
{
    try {
        // Errors raised while loading come out as platform::Error, with their UTF-8 message
        // converted to GBK. Callers therefore catch the single error type the header names.
        return loadIndex(m_connection->database(), path);
    } catch (const platform::sqlite::DatabaseError& error) {
        throw platform::Error(platform::gbk::fromUtf8(error.what()));
    }
}

bool TableConnection::connected() const
{
    return m_connection->connected();
}

unsigned TableConnection::generation() const
{
    return m_connection->generation();
}

bool TableConnection::loginPrompt() const
{
    return m_connection->loginPrompt();
}

PrefixRecords::PrefixRecords(TableConnection& table, const std::string& key)
    : m_query(std::make_unique<platform::Query>(table.connection()))
{
    // The query is opened in the constructor, so atEnd, current and count are usable as soon as
    // the object exists.
    openPrefixQuery(*m_query, table.connection(), prefixOf(key));
}

PrefixRecords::~PrefixRecords() = default;

bool PrefixRecords::atEnd() const
{
    return m_query->eof();
}

PrefixTexts PrefixRecords::current() const
{
    // The fields are read by name, in the order of PrefixTexts' members.
    return {m_query->fieldByName("Sec"), m_query->fieldByName("City"), m_query->fieldByName("Type")};
}

void PrefixRecords::next()
{
    m_query->next();
}

int PrefixRecords::count() const
{
    return m_query->recordCount();
}

TableSize readTableSize(const std::string& path)
{
    // The connection and query are locals, so the file is closed again when the function returns.
    // The query is declared later and is destroyed first.
    platform::Connection connection;
    connection.setDatabaseFile(path);
    connection.setReadOnly(true);
    platform::Query query(connection);
    // On an empty table, sum() yields NULL, which coalesce turns into 0. For example, a single
    // record with HB 1300000 and HE 1300009 gives ranges 1 and prefixes 10.
    query.open("select count(*) as ranges, coalesce(sum(HE - HB + 1), 0) as prefixes from TMobile");
    return {query.fieldByName("ranges"), query.fieldByName("prefixes")};
}

} // namespace tarvel::core
