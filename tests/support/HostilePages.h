// Search pages a hostile or broken site may send: heads that make a charset search backtrack,
// and gzip streams that grow a thousandfold when decoded. Shared by the tests and benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace tarvel::testsupport {

// A head of `bytes` bytes (at least): "<meta" tags, each followed by "charset=" and a run of
// blanks, with no ">" anywhere: the shape that costs a backtracking search k·n² steps.
std::string backtrackingHead(std::size_t bytes, std::size_t blanksPerTag);

// A gzip stream (RFC 1952) that decodes to `count` zero bytes; about a thousandth of the size.
std::string gzipOfZeros(std::size_t count);

// A gzip stream of `text`.
std::string gzipOf(const std::string& text);

} // namespace tarvel::testsupport
