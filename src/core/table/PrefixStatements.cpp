// Select and insert on TMobile with bound values; the R*Tree beside the table is used when
// the file has one.
#include "PrefixStatements.h"

#include "core/key/NormalizeNumber.h"
#include "core/web/WebLookup.h"

#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Query.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <optional>

namespace tarvel::core {
namespace {

// Whether the open database has the R*Tree index over the ranges; asked once per open.
bool hasRangeIndex(platform::Connection& connection)
{
    static const platform::Connection* cachedFor = nullptr;
    static unsigned cachedGeneration = 0;
    static bool cached = false;
    platform::sqlite::Database& database = connection.database();
    if (cachedFor == &connection && cachedGeneration == connection.generation()) {
        return cached;
    }
    bool found = false;
    try {
        found = database.hasTable("TMobile_index");
    } catch (const platform::sqlite::DatabaseError&) {
        // Asked as the plain select then, which fails in its turn if the file is unreadable.
    }
    cachedFor = &connection;
    cachedGeneration = connection.generation();
    cached = found;
    return found;
}

} // namespace

long long prefixNumber(const std::string& prefix)
{
    // The key rule's own reading of a prefix, on exactly seven bytes.
    return prefix.size() == 7 ? keyPrefix(prefix) : -1;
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

WebAnswer splitWebAnswer(const std::string& answer)
{
    const size_t dash = answer.find('-');
    if (dash == std::string::npos) {
        return WebAnswer{std::string(), std::string(1, ' '), answer.substr(0, kAnswerTextBytes)};
    }
    return WebAnswer{answer.substr(0, dash), std::string(1, ' '), answer.substr(dash + 1, kAnswerTextBytes)};
}

StoredAnswer storeWebAnswer(platform::Connection& connection, const std::string& key, const std::string& answer,
                            int busyTimeoutMs)
{
    using platform::sqlite::Database;
    const std::string prefix = prefixOf(key);
    Database& database = connection.database();
    // Long enough for an import's whole write; the usual wait comes back afterwards.
    const struct BusyTimeout {
        Database& database;
        int usual;
        ~BusyTimeout() { database.setBusyTimeout(usual); }
    } busyTimeout{database, database.busyTimeout()};
    database.setBusyTimeout(busyTimeoutMs >= 0 ? busyTimeoutMs : webLookupSettings().storeBusyTimeoutMs);

    StoredAnswer stored;
    std::optional<Database::Transaction> transaction;
    try {
        transaction.emplace(database);
    } catch (const platform::sqlite::DatabaseError& error) {
        stored.outcome = StoredAnswer::Outcome::Refused;
        stored.answer = splitWebAnswer(answer);
        stored.reason = platform::gbk::fromUtf8(error.what());
        return stored;
    }
    {
        platform::Query query(connection);
        openPrefixQuery(query, connection, prefix);
        for (; !query.eof(); query.next()) {
            stored.known.push_back({query.fieldByName("Sec"), query.fieldByName("City"), query.fieldByName("Type")});
        }
    }
    if (!stored.known.empty()) {
        stored.outcome = StoredAnswer::Outcome::AlreadyKnown;
        return stored;
    }
    stored.answer = splitWebAnswer(answer);
    try {
        insertPrefixRange(connection, prefix, stored.answer.sec, stored.answer.city, stored.answer.type);
        transaction->commit();
        stored.outcome = StoredAnswer::Outcome::Stored;
    } catch (const platform::Error& error) {
        stored.outcome = StoredAnswer::Outcome::Refused;
        stored.reason = error.what();
    } catch (const platform::sqlite::DatabaseError& error) {
        stored.outcome = StoredAnswer::Outcome::Refused;
        stored.reason = platform::gbk::fromUtf8(error.what());
    }
    return stored;
}

} // namespace tarvel::core
