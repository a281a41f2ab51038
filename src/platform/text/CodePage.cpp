// Windows code pages over glibc's iconv, whose names for them are "CP" and the number, apart
// from the few below.
#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace tarvel::platform {
namespace {

iconv_t noHandle()
{
    // iconv_open's failure value is (iconv_t)-1, a pointer made from an integer.
    return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

std::string iconvName(int number)
{
    switch (number) {
    case 367:
        return "ASCII";
    case 10000:
    case 32768:
        return "MACINTOSH";
    case 32769:
        return "CP1252";
    default:
        return "CP" + std::to_string(number);
    }
}

} // namespace

CodePage::CodePage(int number)
{
    iconv_t cd = iconv_open("UTF-8", iconvName(number).c_str());
    if (cd == noHandle()) {
        cd = iconv_open("UTF-8", "CP1252");
    }
    m_cd = cd;
}

CodePage::~CodePage()
{
    if (static_cast<iconv_t>(m_cd) != noHandle()) {
        iconv_close(static_cast<iconv_t>(m_cd));
    }
}

void CodePage::appendUtf8(std::string_view bytes, std::string& out) const
{
    bool ascii = true;
    for (const unsigned char c : bytes) {
        ascii = ascii && c < 0x80;
    }
    const auto cd = static_cast<iconv_t>(m_cd);
    if (ascii || cd == noHandle()) {
        for (const unsigned char c : bytes) {
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 4 + 8);
    // iconv's interface is not const-correct; it never writes through the input pointer.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data() + start;
    std::size_t toLeft = out.size() - start;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        // EILSEQ or EINVAL: one '?' for the byte, then on after it. Four bytes out for each in
        // leave room for it.
        *to++ = '?';
        --toLeft;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

} // namespace tarvel::platform
