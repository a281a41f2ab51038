// Forgetting learned records with bound statements inside one immediate transaction; the
// R*Tree beside the table follows through its triggers.
#include "LearnedRecords.h"

#include "PrefixStatements.h"
#include "TableConnection.h"

#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/sqlite/Statement.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <algorithm>
#include <cstdint>

namespace tarvel::core {

using platform::sqlite::Database;
using platform::sqlite::Statement;

namespace {

// Deletes the records; returns how many.
long long removeRecords(Database& database, const std::vector<std::int64_t>& rowids)
{
    // One statement serves every rowid; each is bound, stepped once and reset, since a stepped
    // statement must be reset before it runs again.
    Statement remove(database, "delete from TMobile where rowid = ?1");
    for (const std::int64_t rowid : rowids) {
        remove.bind(1, rowid);
        remove.step();
        remove.reset();
    }
    // The count is the number of rowids passed, not one the database reports; every caller here
    // passes rowids it has just selected in this transaction.
    return static_cast<long long>(rowids.size());
}

} // namespace

ForgottenRecords forgetLearned(Database& database, const std::vector<std::string>& prefixes, bool emptyOnes)
{
    ForgottenRecords forgotten;
    std::vector<std::int64_t> numbers;
    for (const std::string& prefix : prefixes) {
        // Each prefix is checked before the transaction opens, so a bad one throws before anything
        // is read.
        const long long number = prefixNumber(prefix);
        if (number < 0) {
            throw platform::Error("Not a number prefix: " + prefix);
        }
        // Prefixes equal as numbers are kept once with the first text, so forgotten.prefixes[i]
        // belongs to numbers[i].
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            numbers.push_back(number);
            forgotten.prefixes.push_back({prefix, 0});
        }
    }

    Database::Transaction transaction(database);
    // A prefix's learned records are those its lookup finds (the same comparison as the
    // lookup's select) with the web store's city.
    Statement ofPrefix(database, "select rowid from TMobile where ?1 >= HB and ?1 <= HE and City = ?2");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        std::vector<std::int64_t> rowids;
        ofPrefix.bind(1, numbers[i]);
        ofPrefix.bind(2, kLearnedCity);
        // All rowids are read before any is deleted, so no delete runs under this open select.
        while (ofPrefix.step()) {
            rowids.push_back(ofPrefix.integer(0));
        }
        ofPrefix.reset();
        // A record whose range holds two prefixes asked counts under the first only: the later
        // select no longer finds it.
        forgotten.prefixes[i].removed = removeRecords(database, rowids);
        forgotten.removed += forgotten.prefixes[i].removed;
    }
    // Runs after the prefix deletions, so it counts only the learned records those left.
    if (emptyOnes) {
        std::vector<std::int64_t> rowids;
        Statement learned(database, "select rowid, Sec, Type from TMobile where City = ?1");
        learned.bind(1, kLearnedCity);
        while (learned.step()) {
            // NULL reads as the empty text.
            if (saysNothing(learned.textView(1), learned.textView(2))) {
                rowids.push_back(learned.integer(0));
            }
        }
        forgotten.empty = removeRecords(database, rowids);
        forgotten.removed += forgotten.empty;
    }
    transaction.commit();
    return forgotten;
}

ForgottenRecords forgetLearned(TableConnection& table, const std::vector<std::string>& prefixes, bool emptyOnes,
                               int busyTimeoutMs)
{
    try {
        Database& database = table.connection().database();
        // The connection's usual wait comes back afterwards.
        const struct BusyTimeout {
            Database& database;
            int usual;
            ~BusyTimeout() { database.setBusyTimeout(usual); }
        } busyTimeout{database, database.busyTimeout()};
        database.setBusyTimeout(busyTimeoutMs);
        return forgetLearned(database, prefixes, emptyOnes);
    } catch (const platform::sqlite::DatabaseError& error) {
        // UTF-8 database messages become GBK, so every failure reaches the caller as
        // platform::Error.
        throw platform::Error(platform::gbk::fromUtf8(error.what()));
    }
}

} // namespace tarvel::core
