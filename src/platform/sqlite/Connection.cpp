// Opening and closing the SQLite file behind a connection string.
#include "Connection.h"

#include "Database.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cctype>

namespace tarvel::platform {
namespace {

// Another program may be storing a web answer at this moment.
constexpr int kBusyTimeoutMs = 2000;

// Strips the bytes std::isspace accepts from both ends; a text of nothing but spaces becomes
// empty.
std::string trim(std::string s)
{
    const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Texts of different lengths never match; otherwise each byte pair is compared after std::tolower.
bool equalsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const std::string& text)
{
    m_connectionString = text;
}

// Splits on ';' and returns the trimmed value of the first part whose trimmed key equals key,
// ignoring case. A part without '=' is skipped, and a missing key gives the same empty text as an
// empty value. For " data source = a.db ;Mode=x" and key "Data Source", the result is "a.db".
std::string Connection::property(const std::string& connectionString, const std::string& key)
{
    size_t start = 0;
    // The <= visits a trailing empty part; start steps one past the end after the last part, which
    // ends the loop.
    while (start <= connectionString.size()) {
        size_t end = connectionString.find(';', start);
        if (end == std::string::npos) {
            end = connectionString.size();
        }
        const std::string part = connectionString.substr(start, end - start);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && equalsNoCase(trim(part.substr(0, eq)), key)) {
            return trim(part.substr(eq + 1));
        }
        start = end + 1;
    }
    return {};
}

void Connection::open()
{
    // An open connection is not reopened and keeps its generation.
    if (m_db != nullptr) {
        return;
    }
    // A set database file takes precedence over the connection string, whose Data Source value
    // goes through gbk::toUtf8 to make the path.
    std::string path = m_databaseFile;
    if (path.empty()) {
        const std::string source = property(m_connectionString, "Data Source");
        if (source.empty()) {
            throw Error(gbk::fromUnicode(QCoreApplication::translate("tarvel::platform::Connection",
                                                                     "The connection string names no Data Source")));
        }
        path = gbk::toUtf8(source);
    }
    try {
        auto db = std::make_unique<sqlite::Database>(
            path, m_readOnly ? sqlite::Database::Access::ReadOnly : sqlite::Database::Access::ReadWrite,
            kBusyTimeoutMs);
        // m_db is only set after readSchema returns, so a failure leaves the connection closed,
        // and the DatabaseError becomes a translated Error naming the path.
        db->readSchema();
        m_db = std::move(db);
    } catch (const sqlite::DatabaseError& error) {
        throw Error(gbk::fromUnicode(
            QCoreApplication::translate("tarvel::platform::Connection", "Cannot open the database %1: %2")
                .arg(QFile::decodeName(path.c_str()), QString::fromUtf8(error.what()))));
    }
    // Each real open and each real close advance the generation.
    ++m_generation;
}

void Connection::close()
{
    if (m_db != nullptr) {
        m_db.reset();
        ++m_generation;
    }
}

// Opens on first use; a failed open throws before *m_db is reached.
sqlite::Database& Connection::database()
{
    open();
    return *m_db;
}

} // namespace tarvel::platform
