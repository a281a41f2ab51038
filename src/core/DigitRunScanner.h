// The extractor's rule: runs of ASCII digits in a byte stream, each taken from its first
// digit other than "0", accepted when minDigits <= length < maxDigits.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tarvel::core {

class ScanListener;

class DigitRunScanner {
public:
    DigitRunScanner(std::int32_t minDigits, std::int32_t maxDigits);

    // Reads size bytes from file, one at a time from its current position, and reports to
    // listener. The bytes are not decoded: a GBK character never holds a byte "0" to "9".
    void scan(std::FILE* file, std::int64_t size, ScanListener& listener) const;

    bool accepts(std::int64_t length) const { return m_minDigits <= length && length < m_maxDigits; }

private:
    std::int32_t m_minDigits;
    std::int32_t m_maxDigits;
};

} // namespace tarvel::core
