// The extractor's rule: runs of ASCII digits in a byte stream, each taken from its first
// digit other than "0", accepted when minDigits <= length < maxDigits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace tarvel::core {

class ScanListener;

class DigitRunScanner {
public:
    DigitRunScanner(std::int32_t minDigits, std::int32_t maxDigits);

    // Reads size bytes from file, one at a time from its current position, and reports to
    // listener. The bytes are not decoded: a GBK character never holds a byte "0" to "9".
    void scan(std::FILE* file, std::int64_t size, ScanListener& listener) const;

    // Fills a buffer of the given capacity with the text's next bytes; 0 at its end.
    using Reader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    // The same walk over a text whose length is known only at its end (a pipe): read is
    // called until it gives 0, and listener hears the same runs and positions as scan() on
    // the whole text, with a size of -1. Memory stays bounded whatever the text holds: a run
    // keeps its digits only while its length may still be accepted.
    void scanStream(const Reader& read, ScanListener& listener) const;

    bool accepts(std::int64_t length) const { return m_minDigits <= length && length < m_maxDigits; }

private:
    std::int32_t m_minDigits;
    std::int32_t m_maxDigits;
};

} // namespace tarvel::core
