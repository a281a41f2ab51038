// Select and insert on TMobile with bound values; the R*Tree beside the table is used when
// the file has one.
#include "PrefixDatabase.h"

#include "platform/Connection.h"
#include "platform/Error.h"
#include "platform/Query.h"

#include <sqlite3.h>

namespace tarvel::lookup {
namespace {

// Whether the open database has the R*Tree index over the ranges; asked once per open.
bool hasRangeIndex(platform::Connection& connection)
{
    static const platform::Connection* cachedFor = nullptr;
    static unsigned cachedGeneration = 0;
    static bool cached = false;
    sqlite3* db = connection.handle();
    if (cachedFor == &connection && cachedGeneration == connection.generation()) {
        return cached;
    }
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and name='TMobile_index'", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    cachedFor = &connection;
    cachedGeneration = connection.generation();
    cached = found;
    return found;
}

} // namespace

long long prefixNumber(const std::string& prefix)
{
    if (prefix.size() != 7) {
        return -1;
    }
    long long value = 0;
    for (const char c : prefix) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void openPrefixQuery(platform::Query& query, platform::Connection& connection, const std::string& prefix)
{
    const long long number = prefixNumber(prefix);
    if (number < 0) {
        throw platform::Error("Not a number prefix: " + prefix);
    }
    if (hasRangeIndex(connection)) {
        // The index holds the bounds as whole numbers; the table's own bounds decide, so a
        // file answers alike with and without its index.
        query.open("select TMobile.* from TMobile_index join TMobile on TMobile.rowid = TMobile_index.id "
                   "where TMobile_index.lo <= ?1 and TMobile_index.hi >= ?1 and ?1 >= TMobile.HB and ?1 <= TMobile.HE "
                   "order by TMobile.rowid",
                   {number});
    } else {
        query.open("select * from TMobile where ?1>=HB and ?1<=HE", {number});
    }
}

void insertPrefixRange(platform::Connection& connection, const std::string& prefix, const std::string& sec,
                       const std::string& city, const std::string& type)
{
    const long long number = prefixNumber(prefix);
    if (number < 0) {
        throw platform::Error("Not a number prefix: " + prefix);
    }
    platform::Query::execute(connection, "Insert Into TMobile(HB,HE,Sec,city,Type) values(?1,?1,?2,?3,?4)",
                             {number, sec, city, type});
}

} // namespace tarvel::lookup
