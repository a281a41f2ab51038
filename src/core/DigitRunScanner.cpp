// The byte walk of the extractor: one examined byte at a time, a run read to its end.
#include "DigitRunScanner.h"

#include "ScanListener.h"

#include <string>

namespace tarvel::core {
namespace {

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

} // namespace tarvel::core
