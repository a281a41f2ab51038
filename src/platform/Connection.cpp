// Opening and closing the SQLite file behind a connection string.
#include "Connection.h"

#include "Error.h"
#include "Gbk.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace tarvel::platform {
namespace {

std::string trim(std::string s)
{
    // The character is cast to unsigned char before std::isspace, so GBK bytes above 0x7F are
    // valid arguments.
    const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // Compares byte by byte, ignoring case, with std::tolower, so only ASCII letters fold.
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

std::string Connection::property(const std::string& connectionString, const std::string& key)
{
    // Splits the string on ';' and checks each part. For example, "Data Source = a.db; Mode=Read"
    // gives "a.db" for the key "data source". Parts with no '=' are skipped. When several parts
    // match, the first one wins, and a missing key gives an empty string.
    size_t start = 0;
    // The <= lets a trailing empty part be read. start runs past the size after the last part and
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
    // Opening an open connection does nothing, and the generation stays as it is.
    if (m_db != nullptr) {
        return;
    }
    // A database file set directly takes precedence over the connection string. Only the Data
    // Source from the string is GBK and is converted to UTF-8 for SQLite.
    std::string path = m_databaseFile;
    if (path.empty()) {
        const std::string source = property(m_connectionString, "Data Source");
        if (source.empty()) {
            throw Error("The connection string names no Data Source");
        }
        path = gbk::toUtf8(source);
    }
    sqlite3* db = nullptr;
    // The database is never created; a missing file fails the open.
    const int flags = (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // sqlite3_open_v2 may return a handle even on failure, so it is closed before the error is
        // thrown.
        sqlite3_close(db);
        throw Error(gbk::fromUtf8("Cannot open the database " + path + ": " + reason));
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // SQLite reads the file lazily; read its schema now so that a file that is not a
    // database, or cannot be read, fails here as an open does.
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw Error(gbk::fromUtf8("Cannot open the database " + path + ": " + reason));
    }
    m_db = db;
    // Bumped on every open and every close, so a query prepared on an earlier handle can tell that
    // it is stale.
    ++m_generation;
}

void Connection::close()
{
    if (m_db != nullptr) {
        // sqlite3_close_v2 defers the real close until every statement on the handle is finalized,
        // so queries still holding one do not block it.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        ++m_generation;
    }
}

sqlite3* Connection::handle()
{
    // Opens on first use, so callers only need to set the connection string or file.
    open();
    return m_db;
}

} // namespace tarvel::platform
