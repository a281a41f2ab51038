// The lines of the inputs looked up chunk by chunk: on one thread, or on several that each
// take the next chunk, make its rows and write them once every chunk before it is written,
// so the output is the one thread's byte for byte.
#pragma once

#include "LookupRun.h"

#include <cstdint>
#include <vector>

namespace tarvel::tools::lookup {

class InputFiles;
class OutputSink;
class Progress;

// Inputs whose known size is at most this are looked up on one thread: they fit in one chunk.
inline constexpr std::uint64_t kParallelFrom = std::uint64_t{256} * 1024;

struct ChunkedCounts {
    LookupCounts counts;
    std::uint64_t longLines = 0; // lines skipped for their length
    // With the option countPlaces, the rows by place id (LookupRun::placeRows).
    std::vector<std::uint64_t> placeRows;

    // The counts of one run.
    void takeFrom(const LookupRun& run);
};

// Looks up every line of inputs on threads threads (no web: the runs share the index) and
// writes the rows after those already in out. Throws ToolFailure, or std::bad_alloc, as the
// first thread that failed did.
ChunkedCounts lookupInParallel(InputFiles& inputs, PrefixIndex& index, OutputSink& out, LookupRun::Options options,
                               unsigned threads, Progress& progress);

// Looks up every line of inputs with run, which writes as it goes.
ChunkedCounts lookupInOrder(InputFiles& inputs, LookupRun& run, Progress& progress);

} // namespace tarvel::tools::lookup
