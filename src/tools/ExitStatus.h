// Exit statuses of the command-line tools, one per kind of failure, so scripts can tell a
// wrong call from a bad database from a disk that filled up.
#pragma once

namespace tarvel::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;    // unknown option, missing or extra argument
inline constexpr int kExitDatabase = 3; // the prefix database cannot be opened, read or written
inline constexpr int kExitIo = 4;       // an input that cannot be read or an output that cannot be written
inline constexpr int kExitData = 5;     // a data file that is malformed or too large; nothing was changed
inline constexpr int kExitWeb = 6;      // a web lookup could not be fetched; the output is complete all the same
inline constexpr int kExitMemory = 7;   // memory ran out

} // namespace tarvel::tools
