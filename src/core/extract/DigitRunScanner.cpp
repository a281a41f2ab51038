// The byte walk of the extractor: one examined byte at a time, a run read to its end. The walk
// keeps its place between blocks instead of reading ahead; the written forms are found beside
// the walk from the same bytes, without reading ahead either, and full-width digits are
// rewritten as plain ones before the walk sees a block.
#include "DigitRunScanner.h"

#include "ScanListener.h"
#include "core/key/WrittenForms.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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
        if (mayBeForm([after](std::ptrdiff_t back) { return after[-back]; })) [[unlikely]] {
            lookBack(after, end);
        }
    }

    // Most runs are no form, and two bytes tell: a grouped number has its "1" 13 bytes (14 with
    // a bracket) and its last separator 5 bytes before the byte behind it, a number behind "86"
    // its "1" 11 bytes before. before(k) is the byte k bytes before that byte.
    template <typename Before> static bool mayBeForm(const Before& before)
    {
        return (written::isSeparator(before(5)) && (before(13) == '1' || before(14) == '1')) ||
               (before(11) == '1' && before(12) == '6');
    }

    // A form followed by a byte that leaves its end open (written::endsOpen) as the last byte
    // read waits for the next byte (zero at the text's end) to tell whether it stands clear.
    bool waiting() const { return m_waiting; }
    void next(char byte)
    {
        m_waiting = false;
        if (!written::isDigit(byte)) {
            report();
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
            const char* form = after - written::kGroupedBytes;
            char s = ' ';
            if (written::isGrouped(form)) {
                s = form[3];
                written::groupedDigits(form, m_number);
            } else if (written::isBracketed(after - written::kBracketedBytes)) {
                form = after - written::kBracketedBytes;
                written::bracketedDigits(form, m_number);
            } else {
                return;
            }
            if (written::mayBeginAfter(std::string_view(form - 7, 7), s)) {
                settle(after, end, s);
            }
            return;
        }
        // A number run together with its country code: "+86" or "0086", then "1" and a digit
        // from 3 to 9.
        const char* const number = after - 11;
        const bool plus = digits == 13 && after[-14] == '+' && !written::isDigit(after[-15]);
        const bool zeros = digits == 15 && after[-15] == '0' && after[-14] == '0';
        if ((plus || zeros) && after[-13] == '8' && after[-12] == '6' && number[0] == '1' && number[1] >= '3' &&
            number[1] <= '9') {
            std::memcpy(m_number, number, sizeof m_number);
            settle(after, end, '.');
        }
    }

    // Reports the number found, or waits, by whether it stands clear before after (a number
    // without groups passes '.' for s): the test of written::mayEndBefore over the bytes as
    // they come.
    void settle(const char* after, const char* end, char s)
    {
        if (!written::endsOpen(*after, s)) {
            report();
        } else if (after + 1 < end) {
            next(after[1]);
        } else {
            m_waiting = true;
        }
    }

    void report() { m_listener.accepted(std::string_view(m_number, sizeof m_number)); }

    ScanListener& m_listener;
    bool m_waiting = false;
    char m_number[11] = {}; // the form found last
};

// Full-width digits, "０" to "９", read as the digits they stand for: in UTF-8 (EF BC 90 to
// EF BC 99, as files and workbooks give them) and in GBK (A3 B0 to A3 B9, as the clipboard
// and GBK files give them). The text is not decoded, so a GBK pair counts only where UTF-8
// cannot hold it: beside another pair, or behind an ASCII byte or the text's start. In UTF-8
// the same two bytes end many a character ("棱" is E6 A3 B1), so they follow one of its bytes,
// and never come twice in a row. (In GBK a pair behind an ASCII byte begins a character: no
// byte below 0x81 leads one.)
class FullWidthDigits {
public:
    // The bytes of a block once its full-width digits are rewritten: the first bytes of the
    // block hold them, and the kept bytes at its end (at most 3, the start of a full-width digit
    // or of the pair beside it) wait for the next block.
    struct Rewritten {
        std::size_t bytes;
        std::size_t kept;
    };

    // Rewrites the n bytes at data in place, each full-width digit as its ASCII digit, and
    // notes where each rewritten digit stands and how many bytes it took (wide). At the text's
    // end nothing is kept.
    Rewritten rewrite(char* data, std::size_t n, bool atEnd)
    {
        m_wide.clear();
        std::size_t out = 0;
        std::size_t in = 0;
        while (true) {
            const std::size_t at = nextCandidate(data, in, n);
            if (at != in) {
                // The bytes up to the candidate stay as they are, moved down once a digit
                // before them has been rewritten.
                if (out != in) {
                    std::memmove(data + out, data + in, at - in);
                }
                out += at - in;
                in = at;
                m_afterPair = false;
                m_afterAscii = static_cast<unsigned char>(data[out - 1]) < 0x80;
            }
            if (in == n) {
                return finish(out, 0);
            }
            const Digit digit = digitAt(data + in, n - in, atEnd);
            if (digit.undecided) {
                std::memmove(data + out, data + in, n - in);
                return finish(out, n - in);
            }
            if (digit.bytes == 0) {
                // Not a digit: the byte stays, and the search goes on behind it.
                data[out++] = data[in++];
                m_afterPair = false;
                m_afterAscii = false;
                continue;
            }
            m_afterPair = digit.bytes == 2;
            m_afterAscii = false;
            m_wide.push_back({out, digit.bytes - 1});
            data[out++] = digit.ascii;
            in += digit.bytes;
        }
    }

    // The digits rewritten in the last block, in its order; the last entry stands past the
    // block.
    struct Wide {
        std::size_t at;   // where a rewritten digit stands in the block
        std::size_t more; // the bytes it took in the text beyond one
    };
    const std::vector<Wide>& wide() const { return m_wide; }

private:
    struct Digit {
        std::size_t bytes; // 0: no full-width digit
        char ascii;
        bool undecided; // the block ends before it tells
    };

    static unsigned byte(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }
    static bool gbkPair(const char* p) { return byte(p, 0) == 0xA3 && byte(p, 1) >= 0xB0 && byte(p, 1) <= 0xB9; }

    Rewritten finish(std::size_t bytes, std::size_t kept)
    {
        m_wide.push_back({std::numeric_limits<std::size_t>::max(), 0});
        return {bytes, kept};
    }

    // The full-width digit at p, of the n bytes left; p holds a candidate's first byte.
    Digit digitAt(const char* p, std::size_t n, bool atEnd) const
    {
        const Digit undecided = {0, 0, !atEnd};
        if (byte(p, 0) == 0xEF) {
            if (n < 3) {
                return n == 1 || byte(p, 1) == 0xBC ? undecided : Digit{};
            }
            if (byte(p, 1) == 0xBC && byte(p, 2) >= 0x90 && byte(p, 2) <= 0x99) {
                return {3, static_cast<char>('0' + (byte(p, 2) - 0x90)), false};
            }
            return {};
        }
        if (n < 2) {
            return undecided;
        }
        if (!gbkPair(p)) {
            return {};
        }
        const Digit digit = {2, static_cast<char>('0' + (byte(p, 1) - 0xB0)), false};
        if (m_afterPair || m_afterAscii) {
            return digit;
        }
        // Else the first pair of a row counts when a second follows.
        if (n < 4) {
            return n == 2 || byte(p, 2) == 0xA3 ? undecided : Digit{};
        }
        return gbkPair(p + 2) ? digit : Digit{};
    }

    // The first byte at or after from (and before n) that may begin a full-width digit, or n.
    std::size_t nextCandidate(const char* data, std::size_t from, std::size_t n)
    {
        if (from == 0 || m_nextA3 < from) {
            m_nextA3 = find(data, from, n, 0xA3);
        }
        if (from == 0 || m_nextEF < from) {
            m_nextEF = find(data, from, n, 0xEF);
        }
        return std::min(m_nextA3, m_nextEF);
    }

    static std::size_t find(const char* data, std::size_t from, std::size_t n, unsigned char c)
    {
        const void* found = std::memchr(data + from, c, n - from);
        return found == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    }

    bool m_afterPair = false; // the last bytes rewritten were a GBK pair
    bool m_afterAscii = true; // the last byte passed was an ASCII byte, or the text starts
    std::size_t m_nextA3 = 0;
    std::size_t m_nextEF = 0;
    std::vector<Wide> m_wide;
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
    FullWidthDigits fullWidth;
    const bool findForms = takesWrittenForms();
    std::string run;
    std::int64_t runLength = 0; // 0: outside a run
    // A run of an accepted length ended by a decimal point as the block's last byte: an amount
    // if the next block begins with a digit.
    bool pointed = false;
    std::int64_t pos = 0;
    std::size_t kept = 0; // the bytes of the last block that wait for the next, at its start
    // The run ends before after, no digit; [after + 1, end) has been read beyond.
    const auto endRun = [&](const char* after, const char* end) {
        if (accepts(runLength)) {
            if (written::endsOpen(*after, '.') && after + 1 == end) {
                pointed = true;
                runLength = 0;
                return;
            }
            if (written::mayEndBefore(std::string_view(after, static_cast<std::size_t>(end - after)), '.')) {
                listener.accepted(run);
            }
        }
        run.clear();
        runLength = 0;
    };
    for (bool atEnd = false; !atEnd;) {
        const std::size_t got = read(block + kept, kStreamBlock - kept);
        atEnd = got == 0;
        if (atEnd && kept == 0) {
            break;
        }
        const auto [bytes, keep] = fullWidth.rewrite(block, kept + got, atEnd);
        if (bytes > 0 && pointed) {
            pointed = false;
            if (!isDigit(block[0])) {
                listener.accepted(run);
            }
            run.clear();
        }
        if (bytes > 0 && findForms && forms.waiting()) {
            forms.next(block[0]);
        }
        // Positions count the text's bytes, a full-width digit all of its own: the block is
        // walked in stretches, each up to a rewritten digit.
        std::size_t i = 0;
        for (const FullWidthDigits::Wide& wide : fullWidth.wide()) {
            const std::size_t stretchEnd = std::min(wide.at, bytes - 1) + 1;
            for (; i < stretchEnd; ++i, ++pos) {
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
                            forms.runEnded(block + i, block + bytes);
                        }
                        // The byte that ends a run is stepped over unexamined: it is no digit.
                        endRun(block + i, block + bytes);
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
                    forms.runEnded(block + i, block + bytes);
                }
            }
            pos += static_cast<std::int64_t>(wide.more);
        }
        std::memmove(buffer.get(), buffer.get() + bytes, kHistory);
        std::memmove(block, block + bytes, keep);
        kept = keep;
    }
    if ((runLength > 0 && accepts(runLength)) || pointed) {
        // The text ends behind the run, or behind its point.
        listener.accepted(run);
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
