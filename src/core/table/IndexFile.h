// The lookup index as a file: made once from the table, read by later runs instead of
// reading the table again. The file comes from outside the program (anyone who can write the
// folder could have put it there), so a reader checks every byte it relies on before use.
//
// Layout, in the machine's own byte order (the file never leaves the machine that made it; a
// file of another byte order fails the order mark):
//   header (96 bytes)
//     0  magic "TRVLIDX\0"        8  format version (u32)    12  byte order mark 0x01020304 (u32)
//     16 database device (u64)   24 inode (u64)              32  file size (u64)
//     40 modification time, ns (i64)                          48  SQLite change counter (u32)
//     52 zero (u32)              56 slot count (u64)         64  list entry count (u64)
//     72 text end count (u64)    80 text bytes (u64)         88  checksum of all that follows (u64)
//   slots (u32 each), lists (u32 each), text ends (u32 each), text bytes: each section starts
//   on a multiple of 8 and is padded with zero bytes to the next one; the file ends with the
//   last section's padding.
#pragma once

#include "core/table/PrefixIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarvel::core {

// What an index file was made from: the database file as stat(2) saw it and its header's
// change counter, all taken while no commit could happen. A file whose state differs from the
// database's present one is stale.
struct DatabaseState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint32_t changeCounter = 0;

    bool operator==(const DatabaseState&) const = default;
};

inline constexpr std::size_t kIndexHeaderSize = 96;
// Where the header holds the checksum: its last field.
inline constexpr std::size_t kIndexChecksumAt = 88;
inline constexpr std::uint32_t kIndexFormatVersion = 1;

// The index file's bytes for index (the records added to it after it was made are left out).
std::string serializeIndex(const PrefixIndex& index, const DatabaseState& state);

// A checked file: the state it claims and its arrays, which point into the bytes read.
struct IndexFileContents {
    DatabaseState state;
    IndexArrays arrays;
};

// The contents of bytes when they are a whole, sound index file: the size the header gives,
// the magic, version and byte order, every length in range, the checksum and
// PrefixIndex::checkArrays. Nothing otherwise; bytes not aligned to 4 are refused too, since
// the arrays are read in place.
std::optional<IndexFileContents> readIndexBytes(std::span<const unsigned char> bytes);

// Reads the index file open at fd into memory of the process's own and adopts it when it is
// sound and was made from expected; the memory lives as long as the index does, and nothing
// done to the file afterwards (cut short, rewritten, removed) reaches the index. Nothing when
// the file cannot be read whole, is not sound or is stale. The descriptor is the caller's to
// close.
std::optional<PrefixIndex> readIndexFile(int fd, const DatabaseState& expected);

// The checksum the header holds, over the bytes after the header (a multiple of 8 long). A
// word-wise hash in the manner of xxHash64: four lanes folded together, fast enough to check
// the 4 MB of slots on every run.
std::uint64_t indexChecksum(std::span<const unsigned char> body);

} // namespace tarvel::core
