// The extractor's rule: runs of digits in a byte stream, each taken from its first digit other
// than "0", accepted when minDigits <= length < maxDigits, unless a decimal point and a digit
// follow (an amount, "13800138000.5"); and, when that means exactly 11 digits, the written
// forms of a mobile number (WrittenForms.h) as their 11 digits: "138 0013 8000",
// "139-1234-5678", "138.0013.8000" or "(138) 0013 8000", led or not by "+86", "0086" or "86"
// and a space or dash, and "+8613800138000" or "008613800138000". A form counts when it stands
// clear: the byte before it (before its country code) is neither a digit nor its separator
// behind a digit, and the byte after it neither a digit nor its separator or a decimal point
// before a digit. A digit is "0" to "9" or a full-width "０" to "９" in UTF-8 or GBK (those of
// GBK only two or more in a row), which counts as the ASCII digit wherever it stands.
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

    // Fills a buffer of the given capacity with the text's next bytes; 0 at its end.
    using Reader = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    // Walks the text that read hands out, called until it gives 0, and reports to listener the
    // bytes it examines (with a size of -1: the length is known only at the end), runs and
    // forms in the order of the text, wherever the pieces end; positions count the text's bytes.
    // The bytes are not decoded: a GBK or UTF-8 character never holds an ASCII byte below "@"
    // (a digit, a space, a dash, a dot, a bracket or a plus sign). Memory stays bounded
    // whatever the text holds: a run keeps its digits only while its length may still be
    // accepted.
    void scanStream(const Reader& read, ScanListener& listener) const;

    // The same walk over the next size bytes of file, reported with that size.
    void scan(std::FILE* file, std::int64_t size, ScanListener& listener) const;
    // A reader of the next size bytes of file, as they are read (fewer where the file ends).
    static Reader readerOf(std::FILE* file, std::int64_t size);

    bool accepts(std::int64_t length) const { return m_minDigits <= length && length < m_maxDigits; }
    // The written forms are mobile numbers: looked for only by a scan for 11-digit runs, which
    // none of them holds, so each number is reported once.
    bool takesWrittenForms() const { return m_minDigits == 11 && m_maxDigits == 12; }

private:
    std::int32_t m_minDigits;
    std::int32_t m_maxDigits;
};

} // namespace tarvel::core
