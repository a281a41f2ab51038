// The byte walk of the extractor: one examined byte at a time, a run read to its end. The walk
// keeps its place between blocks instead of reading ahead; the written forms are found beside
// the walk from the same bytes, without reading ahead either.
#include "DigitRunScanner.h"

#include "ScanListener.h"
#include "core/key/WrittenForms.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tarvel::core {
namespace {

constexpr std::size_t kStreamBlock = 1 << 16;

bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// The bytes a look back for a written form may reach: the 16 that tell a run of 15 digits from a
// longer one, or a grouped number's 13 and the 7 in front of it that decide whether it stands
// clear. Each walk keeps this many bytes of the text before the byte that ends a run, zeros
// before the text's start, which stand clear as the start does.
constexpr std::size_t kHistory = 32;

// Finds the written forms where the walk finds a digit run's end, in whatever pieces the text
// comes: it looks back only from there, and only further where the bytes fit a form ending at
// a run of the length it ends with (the 4 digits of a last group, the 13 of "86" and a number
// behind "+", the 15 of "0086" and a number). A form is reported as soon as the bytes behind it
// show it stands clear, which is before any run after it can be reported.
class FormFinder {
public:
    explicit FormFinder(ScanListener& listener)
        : m_listener(listener)
    {
    }

    // The byte at after, no digit, ends a digit run (a zero byte stands for the text's end); the
    // kHistory bytes before it are the text's, and [after + 1, end) what has been read beyond.
    void runEnded(const char* after, const char* end)
    {
        if (mayEndBefore([after](std::ptrdiff_t back) { return after[-back]; })) [[unlikely]] {
            lookBack(after, end);
        }
    }

    // Most runs are no form, and two bytes tell: a grouped number has its "1" 13 bytes and its
    // last separator 5 bytes before the byte behind it, a number behind "86" its "1" 11 bytes
    // before. before(k) is the byte k bytes before that byte.
    template <typename Before> static bool mayEndBefore(const Before& before)
    {
        return (before(13) == '1' && written::isSeparator(before(5))) || (before(11) == '1' && before(12) == '6');
    }

    // A grouped number followed by its separator as the last byte read waits for the next byte
    // (zero at the text's end) to tell whether it stands clear.
    bool waiting() const { return m_waiting; }
    void next(char byte)
    {
        m_waiting = false;
        if (!written::isDigit(byte)) {
            report(m_grouped);
        }
    }

private:
    void lookBack(const char* after, const char* end)
    {
        std::size_t digits = 1;
        while (digits < 16 && written::isDigit(after[-1 - static_cast<std::ptrdiff_t>(digits)])) {
            ++digits;
        }
        if (digits == 4) {
            const char* const form = after - written::kGroupedBytes;
            const char s = form[3];
            if (!written::isGrouped(form) || !written::mayBeginAfter(std::string_view(form - 7, 7), s)) {
                return;
            }
            written::groupedDigits(form, m_grouped);
            if (*after != s) {
                report(m_grouped);
            } else if (after + 1 < end) {
                // Stands clear only if no digit follows the separator.
                m_waiting = true;
                next(after[1]);
            } else {
                m_waiting = true;
            }
            return;
        }
        // A number run together with its country code: "+86" or "0086", then "1" and a digit
        // from 3 to 9. The run's own end already stands clear.
        const char* const number = after - 11;
        const bool plus = digits == 13 && after[-14] == '+' && !written::isDigit(after[-15]);
        const bool zeros = digits == 15 && after[-15] == '0' && after[-14] == '0';
        if ((plus || zeros) && after[-13] == '8' && after[-12] == '6' && number[0] == '1' && number[1] >= '3' &&
            number[1] <= '9') {
            report(number);
        }
    }

    void report(const char* digits) { m_listener.accepted(std::string_view(digits, 11)); }

    ScanListener& m_listener;
    bool m_waiting = false;
    char m_grouped[11] = {}; // the grouped number found last
};

} // namespace

DigitRunScanner::DigitRunScanner(std::int32_t minDigits, std::int32_t maxDigits)
    : m_minDigits(minDigits)
    , m_maxDigits(maxDigits)
{
}

void DigitRunScanner::scan(std::FILE* file, std::int64_t size, ScanListener& listener) const
{
    // The stream walk over the file's first size bytes, with the size it knows.
    class KnownSize : public ScanListener {
    public:
        KnownSize(ScanListener& listener, std::int64_t size)
            : m_listener(listener)
            , m_size(size)
        {
        }
        void examining(std::int64_t, std::int64_t pos) override { m_listener.examining(m_size, pos); }
        void insideRun() override { m_listener.insideRun(); }
        void accepted(std::string_view run) override { m_listener.accepted(run); }

    private:
        ScanListener& m_listener;
        std::int64_t m_size;
    } known(listener, size);
    scanStream(readerOf(file, size), known);
}

DigitRunScanner::Reader DigitRunScanner::readerOf(std::FILE* file, std::int64_t size)
{
    return [file, left = size](char* buffer, std::size_t capacity) mutable {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(capacity)));
        const std::size_t got = want == 0 ? 0 : std::fread(buffer, 1, want, file);
        left -= static_cast<std::int64_t>(got);
        return got;
    };
}

void DigitRunScanner::scanStream(const Reader& read, ScanListener& listener) const
{
    // Each block is read behind the last bytes of the one before, for the forms to look back on.
    const std::unique_ptr<char[]> buffer(new char[kHistory + kStreamBlock]());
    char* const block = buffer.get() + kHistory;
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
    for (std::size_t got; (got = read(block, kStreamBlock)) > 0;) {
        if (findForms && forms.waiting()) {
            forms.next(block[0]);
        }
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
                    if (findForms) {
                        forms.runEnded(block + i, block + got);
                    }
                    // The byte that ends a run is stepped over unexamined: it is no digit.
                    endRun();
                }
                continue;
            }
            listener.examining(-1, pos);
            if (byte >= '1' && byte <= '9') {
                run.push_back(byte);
                runLength = 1;
                listener.insideRun();
            } else if (byte != '0' && findForms && block[i - 1] == '0') {
                // Zeros start no run, but a form may end in them.
                forms.runEnded(block + i, block + got);
            }
        }
        std::memmove(buffer.get(), buffer.get() + got, kHistory);
    }
    if (runLength > 0) {
        endRun();
    }
    if (findForms) {
        // The end of the text stands clear, like a byte that is neither a digit nor a separator.
        if (forms.waiting()) {
            forms.next('\0');
        } else if (isDigit(block[-1])) {
            block[0] = '\0';
            forms.runEnded(block, block + 1);
        }
    }
}

} // namespace tarvel::core
