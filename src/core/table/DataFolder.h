// Where Tarvel keeps the database it writes to and its clipboard scratch file: beside the
// program when that folder is its own, else in the user's data folder, seeded from the
// installed read-only table and brought up to a newer one after an upgrade.
#pragma once

#include "platform/sqlite/Database.h"
#include "platform/text/Error.h"

#include <QString>

#include <string>

namespace tarvel::core {

// The user's copy could not be brought up to the seed: a failure of the database (a damaged
// copy or seed, a lock held too long, a full disk). The message names both files (GBK); the
// database's own failure is kept for the tools' exit status.
class SeedMergeError : public platform::Error {
public:
    SeedMergeError(const std::string& message, const platform::sqlite::DatabaseError& cause)
        : platform::Error(message)
        , m_cause(cause)
    {
    }
    const platform::sqlite::DatabaseError& cause() const { return m_cause; }

private:
    platform::sqlite::DatabaseError m_cause;
};

// The folder, with a trailing '/': the program's folder when it is writable and holds
// myid.mdb (a build, or an unpacked copy); otherwise $XDG_DATA_HOME/tarvel (by default
// ~/.local/share/tarvel; a relative XDG_DATA_HOME is ignored), created private, holding a copy
// of the installed seed made on first use and merged with a different seed after an upgrade;
// temporary copies left there by programs that ended while copying are removed. Without an
// installed seed, the program's folder, whose missing table the caller reports. Throws
// platform::Error when the user's folder or its copy cannot be made, SeedMergeError when the
// copy cannot be brought up to the seed.
QString dataFolder();

// The read-only table installed with the program: share/tarvel/myid.mdb beside its bin/.
QString installedSeed();

// What mergeSeed did.
struct SeedMerge {
    bool merged = false;       // the copy came from another seed and was brought up to this one
    long long addedRanges = 0; // ranges of prefixes the seed has and the copy lacked
};

// Adds to the copy, in one transaction, the prefixes the seed holds and the copy holds in no
// record (with the seed's texts), and records the seed's number in the copy; every record of
// the copy stays. Nothing happens when the copy already names this seed. Paths: the system's
// own spelling. Throws platform::sqlite::DatabaseError.
SeedMerge mergeSeed(const std::string& seedPath, const std::string& copyPath);

} // namespace tarvel::core
