// The byte walk of the extractor: one examined byte at a time, a run read to its end. The
// streaming walk keeps its place between blocks instead of reading ahead.
#include "DigitRunScanner.h"

#include "ScanListener.h"

#include <memory>
#include <string>

namespace tarvel::core {
namespace {

constexpr std::size_t kStreamBlock = 1 << 16;

bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}

} // namespace

DigitRunScanner::DigitRunScanner(std::int32_t minDigits, std::int32_t maxDigits)
    : m_minDigits(minDigits)
    , m_maxDigits(maxDigits)
{
}

void DigitRunScanner::scan(std::FILE* file, std::int64_t size, ScanListener& listener) const
{
    std::string run;
    std::int64_t pos = 0;
    while (pos < size) {
        listener.examining(size, pos);
        int byte = getc_unlocked(file);
        // A "0" starts nothing: zeros in front of a run are passed over one by one.
        if (byte >= '1' && byte <= '9') {
            while (isDigit(byte)) {
                run.push_back(static_cast<char>(byte));
                byte = getc_unlocked(file);
                listener.insideRun();
                ++pos;
                if (pos >= size) {
                    break;
                }
            }
            if (accepts(static_cast<std::int64_t>(run.size()))) {
                listener.accepted(run);
            }
            run.clear();
        }
        // Also steps over the byte that ended a run, which is never a digit.
        ++pos;
    }
}

void DigitRunScanner::scanStream(const Reader& read, ScanListener& listener) const
{
    const std::unique_ptr<char[]> block(new char[kStreamBlock]);
    std::string run;
    std::int64_t runLength = 0; // 0: outside a run
    std::int64_t pos = 0;
    const auto endRun = [&] {
        if (accepts(runLength)) {
            listener.accepted(run);
        }
        run.clear();
        runLength = 0;
    };
    for (std::size_t got; (got = read(block.get(), kStreamBlock)) > 0;) {
        for (std::size_t i = 0; i < got; ++i, ++pos) {
            const char byte = block[i];
            if (runLength > 0) {
                if (isDigit(byte)) {
                    if (static_cast<std::int64_t>(run.size()) < m_maxDigits) {
                        run.push_back(byte);
                    }
                    ++runLength;
                    listener.insideRun();
                } else {
                    // The byte that ends a run is stepped over unexamined, as scan() does.
                    endRun();
                }
                continue;
            }
            listener.examining(-1, pos);
            if (byte >= '1' && byte <= '9') {
                run.push_back(byte);
                runLength = 1;
                listener.insideRun();
            }
        }
    }
    if (runLength > 0) {
        endRun();
    }
}

} // namespace tarvel::core
