// The records the web lookup taught the prefix table, told apart from the seed's and an
// import's by the one city the web store writes, and the forgetting of them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform::sqlite {
class Database;
}

namespace tarvel::core {

class TableConnection;

// The city storeWebAnswer gives every answer it stores: a single blank. The seed and an
// import always name a city, so a record with this city was learned from the web.
inline constexpr std::string_view kLearnedCity = " ";

// Whether a text is empty or blanks alone.
inline bool isBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// Whether a province and a type say nothing (both blank): a web answer of this kind is no
// answer and is never stored; tables of earlier versions hold such records.
inline bool saysNothing(std::string_view sec, std::string_view type)
{
    return isBlankText(sec) && isBlankText(type);
}

// What forgetLearned removed.
struct ForgottenRecords {
    struct OfPrefix {
        std::string prefix;
        long long removed = 0; // 0: the prefix held no learned record
    };
    // The prefixes asked, each once, in the order first asked.
    std::vector<OfPrefix> prefixes;
    // The learned records that said nothing, besides those of the prefixes asked.
    long long empty = 0;
    // Every record removed.
    long long removed = 0;
};

// Removes the learned records whose range holds one of prefixes (seven ASCII digits each) and,
// when emptyOnes, every learned record whose texts say nothing; no record of the seed or of
// an import is touched. One immediate transaction, waiting for another program's write as
// long as database's busy time-out says: on any failure nothing is removed. Throws
// platform::Error for a prefix that is not seven digits, before anything is read, and
// platform::sqlite::DatabaseError when the table cannot be read or written.
ForgottenRecords forgetLearned(platform::sqlite::Database& database, const std::vector<std::string>& prefixes,
                               bool emptyOnes);

// The same on the window's connection (opened when closed), waiting busyTimeoutMs for another
// program's write. Throws platform::Error (GBK) on any failure; nothing is removed then.
ForgottenRecords forgetLearned(TableConnection& table, const std::vector<std::string>& prefixes, bool emptyOnes,
                               int busyTimeoutMs);

} // namespace tarvel::core
