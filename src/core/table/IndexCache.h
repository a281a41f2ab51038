// The lookup index of a prefix database, taken from an index file in the user's cache folder
// when one made from the database as it is now lies there, and made from the table (and the
// file written for the next run) when none does.
#pragma once

#include "core/table/PrefixIndex.h"

#include <optional>
#include <string>

namespace tarvel::platform::sqlite {
class Database;
}

namespace tarvel::core {

// The index of database, the open file at dbPath (the system's spelling). The cache is used
// only for a database in rollback-journal mode, only in a folder that is the user's own and
// no one else may write, and only from a file whose recorded state is the database's present
// one; anything else, a failure to write the cache included, gives the index read from the
// table as before. Throws platform::sqlite::DatabaseError when the table cannot be read.
PrefixIndex loadIndex(platform::sqlite::Database& database, const std::string& dbPath);

// The folder the index files go in: $XDG_CACHE_HOME/tarvel, or ~/.cache/tarvel. Nothing when
// neither can be named (no absolute cache folder, no home).
std::optional<std::string> indexCacheFolder();

// The name of a database's index file in that folder: its device and inode in hexadecimal.
std::string indexFileName(std::uint64_t device, std::uint64_t inode);

} // namespace tarvel::core
