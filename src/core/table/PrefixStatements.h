// The statements on the prefix table TMobile: the records whose range holds a prefix, and a
// web answer stored as a one-prefix range unless the table learned the prefix meanwhile.
#pragma once

#include <string>
#include <vector>

namespace tarvel::platform {
class Connection;
class Query;
} // namespace tarvel::platform

namespace tarvel::core {

// The prefix as a number, or -1 when it is not 7 ASCII digits.
long long prefixNumber(const std::string& prefix);

// Opens query on every record of TMobile whose range HB..HE holds prefix, compared as
// numbers, in the order the records were stored. A prefix that is not 7 ASCII digits fails as
// a statement the database rejects. Throws platform::Error on any failure.
void openPrefixQuery(platform::Query& query, platform::Connection& connection, const std::string& prefix);

// Stores a one-prefix range with its texts (GBK). Throws platform::Error on failure.
void insertPrefixRange(platform::Connection& connection, const std::string& prefix, const std::string& sec,
                       const std::string& city, const std::string& type);

// A record's texts as shown and stored (GBK).
struct PrefixTexts {
    std::string sec;
    std::string city;
    std::string type;
};

// A web answer as it is shown and stored: the province before the first "-", the type after
// it (at most 255 bytes; the whole answer when there is no "-"), and a city of one blank.
using WebAnswer = PrefixTexts;
WebAnswer splitWebAnswer(const std::string& answer);

// What became of a web answer offered to the table.
struct StoredAnswer {
    enum class Outcome {
        Stored,       // the table lacked the prefix: the answer is now its one-prefix range
        AlreadyKnown, // the table holds the prefix now (another answer, another program): nothing stored
        Refused,      // the table lacked the prefix and refused the insert
    };
    Outcome outcome = Outcome::Stored;
    // Stored and Refused: the answer split into its texts, to be shown either way.
    WebAnswer answer;
    // AlreadyKnown: the records that hold the prefix now, in stored order.
    std::vector<PrefixTexts> known;
    // Refused: the database's reason (GBK).
    std::string reason;
};

// Looks the key's prefix up again and, when no record holds it, stores the split answer: both
// in one immediate transaction, so two programs storing the same prefix store it once. It
// waits busyTimeoutMs (by default webLookupSettings().storeBusyTimeoutMs) for another
// program's write; a table still locked then (or one that takes no writes) makes the answer
// Refused. Throws platform::Error when the look-up fails: then nothing is stored.
StoredAnswer storeWebAnswer(platform::Connection& connection, const std::string& key, const std::string& answer,
                            int busyTimeoutMs = -1);

} // namespace tarvel::core
