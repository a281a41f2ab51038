// The byte walk of the extractor: one examined byte at a time, a run read to its end. The
// streaming walk keeps its place between blocks instead of reading ahead; the written forms
// are found beside the walk from the same bytes, without reading ahead either.
#include "DigitRunScanner.h"

#include "ScanListener.h"
#include "WrittenForms.h"

#include <memory>
#include <string>

namespace tarvel::core {
namespace {

constexpr std::size_t kStreamBlock = 1 << 16;

bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// Finds the written forms in bytes handed to it one at a time, in whatever pieces the text
// comes. It keeps only the last bytes and the length of the digit run they end in, and looks
// back only when a run ends at a length a form ends with: the 4 digits of a last group, the 13
// of "86" and a number behind "+", the 15 of "0086" and a number. A form is reported once the
// bytes behind it show it stands clear, which is before any run that follows it can be.
class FormFinder {
public:
    explicit FormFinder(ScanListener& listener)
        : m_listener(listener)
    {
    }

    void push(char byte)
    {
        if (m_waiting) [[unlikely]] {
            m_waiting = false;
            if (!written::isDigit(byte)) {
                report(m_waitingDigits);
            }
        }
        m_recent[m_count++ & kMask] = byte;
        if (written::isDigit(byte)) {
            ++m_digits;
            return;
        }
        if (m_digits == 4 || m_digits == 13 || m_digits == 15) [[unlikely]] {
            runEnded(byte);
        }
        m_digits = 0;
    }

    // The end of the text stands clear, like any byte that is neither a digit nor a separator.
    void finish() { push('\0'); }

private:
    // The ring is zeros before the text's first byte, which stand clear as the text's start
    // does: the first byte goes to the middle of it, and a look back reaches at most 21 bytes.
    static constexpr std::uint64_t kRing = 64;
    static constexpr std::uint64_t kMask = kRing - 1;

    // The byte pushed back bytes before the last one.
    char at(std::uint64_t back) const { return m_recent[(m_count - 1 - back) & kMask]; }

    void runEnded(char after)
    {
        if (m_digits == 4) {
            // "1XY S DDDD S DDDD" ends right before after.
            char form[written::kGroupedBytes];
            for (std::size_t i = 0; i < written::kGroupedBytes; ++i) {
                form[i] = at(written::kGroupedBytes - i);
            }
            if (!written::isGrouped(form)) {
                return;
            }
            char before[7];
            for (std::size_t i = 0; i < sizeof before; ++i) {
                before[i] = at(written::kGroupedBytes + sizeof before - i);
            }
            const char s = form[3];
            if (!written::mayBeginAfter(std::string_view(before, sizeof before), s)) {
                return;
            }
            written::groupedDigits(form, m_waitingDigits);
            if (after == s) {
                // Stands clear only if no digit follows the separator.
                m_waiting = true;
                return;
            }
            report(m_waitingDigits);
            return;
        }
        // A number run together with its country code: "+86" or "0086", then "1" and a digit
        // from 3 to 9. The run's own end already stands clear.
        const bool plus =
            m_digits == 13 && at(14) == '+' && !written::isDigit(at(15)) && at(13) == '8' && at(12) == '6';
        const bool zeros = m_digits == 15 && at(15) == '0' && at(14) == '0' && at(13) == '8' && at(12) == '6';
        if ((plus || zeros) && at(11) == '1' && at(10) >= '3' && at(10) <= '9') {
            char digits[11];
            for (std::size_t i = 0; i < sizeof digits; ++i) {
                digits[i] = at(11 - i);
            }
            report(digits);
        }
    }

    void report(const char* digits) { m_listener.accepted(std::string_view(digits, 11)); }

    ScanListener& m_listener;
    char m_recent[kRing] = {};
    std::uint64_t m_count = kRing / 2;
    std::uint64_t m_digits = 0;
    bool m_waiting = false;
    char m_waitingDigits[11] = {};
};

} // namespace

DigitRunScanner::DigitRunScanner(std::int32_t minDigits, std::int32_t maxDigits)
    : m_minDigits(minDigits)
    , m_maxDigits(maxDigits)
{
}

void DigitRunScanner::scan(std::FILE* file, std::int64_t size, ScanListener& listener) const
{
    FormFinder forms(listener);
    const bool findForms = takesWrittenForms();
    std::string run;
    std::int64_t pos = 0;
    while (pos < size) {
        listener.examining(size, pos);
        int byte = getc_unlocked(file);
        if (findForms) {
            forms.push(static_cast<char>(byte));
        }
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
                if (findForms) {
                    forms.push(static_cast<char>(byte));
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
    if (findForms) {
        forms.finish();
    }
}

void DigitRunScanner::scanStream(const Reader& read, ScanListener& listener) const
{
    const std::unique_ptr<char[]> block(new char[kStreamBlock]);
    FormFinder forms(listener);
    const bool findForms = takesWrittenForms();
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
            if (findForms) {
                forms.push(byte);
            }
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
    if (findForms) {
        forms.finish();
    }
}

} // namespace tarvel::core
