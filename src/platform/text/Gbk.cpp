// GBK conversions over glibc's iconv, one pair of handles per thread.
#include "Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tarvel::platform::gbk {
namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
        // iconv_open's failure value is (iconv_t)-1, a pointer made from an integer.
        if (m_cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
        }
    }
    ~IconvHandle() { iconv_close(m_cd); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Length of the broken or unconvertible UTF-8 sequence that starts at in[0]: its lead byte
// and the continuation bytes that follow it, so that it becomes exactly one '?'.
size_t utf8SequenceLength(const char* in, size_t left)
{
    const auto lead = static_cast<unsigned char>(in[0]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    }
    size_t i = 1;
    while (i < length && i < left && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) {
        ++i;
    }
    return i;
}

enum class Source { Utf8, Gbk };

std::string convert(iconv_t cd, std::string_view input, Source source)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(input.size() * 2 + 16);
    // iconv's interface is not const-correct; it never writes through the input pointer.
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t used = 0;
    while (inLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (invalid or unconvertible) and EINVAL (cut short at the end): one '?' for
        // the sequence, then go on after it.
        const size_t skip = source == Source::Utf8 ? utf8SequenceLength(in, inLeft) : 1;
        if (used == out.size()) {
            out.resize(out.size() * 2);
        }
        out[used++] = '?';
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

iconv_t utf8ToGbk()
{
    thread_local IconvHandle handle("GBK", "UTF-8");
    return handle.get();
}

iconv_t gbkToUtf8()
{
    thread_local IconvHandle handle("UTF-8", "GBK");
    return handle.get();
}

} // namespace

bool isAscii(std::string_view text)
{
    for (const unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string fromUtf8(std::string_view utf8)
{
    if (isAscii(utf8)) {
        return std::string(utf8);
    }
    return convert(utf8ToGbk(), utf8, Source::Utf8);
}

std::string toUtf8(std::string_view gbk)
{
    if (isAscii(gbk)) {
        return std::string(gbk);
    }
    return convert(gbkToUtf8(), gbk, Source::Gbk);
}

std::string fromUnicode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return fromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString toUnicode(std::string_view gbk)
{
    if (isAscii(gbk)) {
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    }
    const std::string utf8 = toUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace tarvel::platform::gbk
