// zlib's deflate with gzip framing, fed a block at a time, so a stream of many megabytes of
// zeros never needs them in memory.
#include "HostilePages.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tarvel::testsupport {
namespace {

// Compresses `count` bytes, handed over a block at a time by fill(block, size, offset).
template <typename Fill> std::string gzipStream(std::size_t count, Fill fill)
{
    z_stream z{};
    // 15 + 16: a window of 32 KB with a gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::vector<unsigned char> in(1 << 16);
    std::vector<unsigned char> out(1 << 16);
    std::string gzip;
    std::size_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = left < in.size() ? left : in.size();
        fill(in.data(), take, count - left);
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(take);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            gzip.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return gzip;
}

} // namespace

std::string backtrackingHead(std::size_t bytes, std::size_t blanksPerTag)
{
    std::string head = "<html><head>";
    const std::string tag = "<meta charset=" + std::string(blanksPerTag, ' ');
    while (head.size() < bytes) {
        head += tag;
    }
    return head;
}

std::string gzipOfZeros(std::size_t count)
{
    return gzipStream(count,
                      [](unsigned char* block, std::size_t size, std::size_t) { std::fill(block, block + size, 0); });
}

std::string gzipOf(const std::string& text)
{
    return gzipStream(text.size(), [&](unsigned char* block, std::size_t size, std::size_t at) {
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + size),
                  block);
    });
}

} // namespace tarvel::testsupport
