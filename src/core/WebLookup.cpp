// Fixed markers and byte offsets that take the answer out of a search page.
#include "WebLookup.h"

#include "platform/text/Gbk.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tarvel::core {
namespace {

// 1-based position of needle in text, 0 when absent: the positions the cut counts in.
size_t position(const std::string& text, const std::string& needle)
{
    // One-based, so 0 can mean absent: "abc" in "xxabc" gives 3.
    const size_t p = text.find(needle);
    return p == std::string::npos ? 0 : p + 1;
}

std::string lower(std::string s)
{
    // The cast through unsigned char keeps tolower defined for bytes at or above 0x80.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool declaresUtf8(const std::string& bytes, const std::string& contentType)
{
    static const std::regex charsetUtf8(R"(charset\s*=\s*["']?\s*utf-?8)", std::regex::icase);
    // A charset named in Content-Type decides alone: "text/html; charset=GBK" gives false even
    // when a meta tag says UTF-8.
    if (!contentType.empty()) {
        const std::string type = lower(contentType);
        if (type.find("charset") != std::string::npos) {
            return std::regex_search(type, charsetUtf8);
        }
    }
    // The meta tags sit in the head; look at its beginning only.
    const std::string head = lower(bytes.substr(0, 16384));
    static const std::regex metaUtf8(R"(<meta[^>]*charset\s*=\s*["']?\s*utf-?8)", std::regex::icase);
    return std::regex_search(head, metaUtf8);
}

} // namespace

WebLookupSettings& webLookupSettings()
{
    // One object shared by every caller, made on the first call; callers change it through the
    // returned reference.
    static WebLookupSettings settings;
    return settings;
}

std::string searchAddress(const std::string& searchUrl, const std::string& key)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = searchUrl;
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        // Only ASCII letters and digits pass; every other byte becomes %XX in uppercase hex, so
        // "138 0" gives "138%200" and GBK bytes are escaped as they are.
        if (std::isalnum(c) != 0 && c < 0x80) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string pageFileName(const std::string& folder, const std::string& key, int seconds, int milliseconds)
{
    std::string safe = key;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        // Every byte outside ASCII letters and digits becomes '_': "+86 138" gives "_86_138".
        if (u >= 0x80 || std::isalnum(u) == 0) {
            c = '_';
        }
    }
    char time[8];
    // Two digits of seconds and three of milliseconds fill five of the eight bytes: 7 s 45 ms
    // gives "07045". The folder is joined with no separator, so it must end with one.
    std::snprintf(time, sizeof time, "%02d%03d", seconds % 100, milliseconds % 1000);
    return folder + safe + time + ".tmp";
}

std::string pageText(const std::string& bytes, const std::string& contentType)
{
    const std::string gbk = declaresUtf8(bytes, contentType) ? platform::gbk::fromUtf8(bytes) : bytes;
    // The text stops at the first NUL byte; with none, npos gives way to the size.
    const size_t end = std::min(gbk.find('\0'), gbk.size());
    std::string text;
    text.reserve(end + end / 16);
    size_t i = 0;
    while (i < end) {
        // Each CR, LF or CRLF becomes CRLF, and the last line gets one too: "a\nb" gives
        // "a\r\nb\r\n".
        const size_t brk = gbk.find_first_of("\r\n", i);
        const size_t lineEnd = brk == std::string::npos || brk > end ? end : brk;
        text.append(gbk, i, lineEnd - i);
        text += "\r\n";
        if (lineEnd == end) {
            break;
        }
        i = lineEnd + ((gbk[lineEnd] == '\r' && lineEnd + 1 < end && gbk[lineEnd + 1] == '\n') ? 2 : 1);
    }
    return text;
}

std::optional<std::string> cutAnswer(const std::string& text)
{
    static const std::string place = platform::gbk::fromUtf8("号码归属地");
    static const std::string from = platform::gbk::fromUtf8("来自");
    const size_t p1 = position(text, place);
    // A place marker that is absent or starts within the first 10 bytes yields no answer.
    if (p1 <= 10) {
        return std::nullopt;
    }
    const std::string s = text.substr(0, p1 - 1);
    const size_t p2 = position(text, from);
    if (p2 <= 1) {
        return std::nullopt;
    }
    // The cut starts six bytes after the start of the "from" marker: a marker at zero-based 100
    // gives p2 101 and start 106.
    const size_t start = p2 + 6 - 1;
    // When the "from" marker lies beyond the text before the place marker, v is empty and the
    // result is an empty answer.
    std::string v = start <= s.size() ? s.substr(start, 10000) : std::string();
    for (size_t at = v.find("&nbsp;"); at != std::string::npos; at = v.find("&nbsp;", at)) {
        v.erase(at, 6);
    }
    const size_t p3 = position(v, "/nobr>");
    // Markers found but no usable span give an empty string, not nullopt, so the caller can tell
    // an empty answer from a page without one.
    if (p3 < 8 || v.size() < 6) {
        return std::string();
    }
    // Drops five leading bytes and the byte just before "/nobr>": with p3 20, bytes 5 to 17 are
    // kept.
    return v.substr(5, p3 - 7);
}

} // namespace tarvel::core
