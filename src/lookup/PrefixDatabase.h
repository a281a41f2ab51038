// The statements on the prefix table TMobile: the records whose range holds a prefix, and
// the one-prefix range learned from the web.
#pragma once

#include <string>

namespace tarvel::platform {
class Connection;
class Query;
} // namespace tarvel::platform

namespace tarvel::lookup {

// Opens query on every record of TMobile whose range HB..HE holds prefix, compared as
// numbers, in the order the records were stored. A prefix that is not 7 ASCII digits fails as a statement the database rejects.
// Throws platform::Error on any failure.
void openPrefixQuery(platform::Query& query, platform::Connection& connection, const std::string& prefix);

// Stores a one-prefix range with its texts (GBK). Throws platform::Error on failure.
void insertPrefixRange(platform::Connection& connection, const std::string& prefix, const std::string& sec,
                       const std::string& city, const std::string& type);

// The prefix as a number, or -1 when it is not 7 ASCII digits.
long long prefixNumber(const std::string& prefix);

} // namespace tarvel::lookup
