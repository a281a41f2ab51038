// Where Tarvel keeps the database it writes to and its clipboard scratch file: beside the
// program when that folder is its own, else in the user's data folder, seeded from the
// installed read-only table and brought up to a newer one after an upgrade.
#pragma once

#include <QString>

#include <string>

namespace tarvel::core {

// The folder, with a trailing '/': the program's folder when it is writable and holds
// myid.mdb (a build, or an unpacked copy); otherwise $XDG_DATA_HOME/tarvel (by default
// ~/.local/share/tarvel), created private, holding a copy of the installed seed made on first
// use and merged with a different seed after an upgrade. Without an installed seed, the
// program's folder, whose missing table the caller reports. Throws platform::Error when the user's folder or its copy
// cannot be made.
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
