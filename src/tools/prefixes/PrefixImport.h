// The import as three steps the command runs one after the other, so that each kind of
// failure has its own exit status: read the file, parse it, merge it into the database.
#pragma once

#include "ImportedPrefixes.h"
#include "PrefixMerge.h"

#include "tools/ToolFailure.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::tools::prefixes {

// The largest file an import reads: ten times a full phone.dat, and a bound on what a
// mistaken or hostile file can cost in memory.
inline constexpr std::uint64_t kMaxImportBytes = 64ull << 20;

// The whole file. Throws ToolError with the system's reason when it cannot be read, and
// ToolFailure (malformed data) when it is no regular file (a FIFO, a folder, a device: refused
// before anything waits on it or reads it) or holds more than kMaxImportBytes, refused before
// it is read.
std::string readFileBytes(const std::string& path);

// A file whose name ends in ".csv" (any case) is read as CSV, any other as phone.dat. Throws
// ToolError naming the fault of a malformed file.
ImportedPrefixes parsePrefixFile(const std::string& fileName, std::string_view bytes);

// A fault of the file that shows only once its names are written as the table writes them: a
// name the naming rule makes longer than the table's texts.
class NamedPlaceError : public ToolError {
public:
    using ToolError::ToolError;
};

// Names the file's places in the table's convention (PlaceNames) and merges its prefixes into
// TMobile of the database at dbPath in one transaction: on any failure nothing changes.
// imported is let go of once its places are named. Throws NamedPlaceError when a name so
// written breaks the name rule (core/PlaceText.h), ToolError when the database cannot be
// opened, read or written.
MergeCounts mergeIntoDatabase(ImportedPrefixes imported, const std::string& dbPath);

} // namespace tarvel::tools::prefixes
