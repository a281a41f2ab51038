// Fixed markers and byte offsets that take the answer out of a search page.
#include "WebLookup.h"

#include "core/table/LearnedRecords.h"

#include "platform/text/Gbk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarvel::core {
namespace {

// 1-based position of needle in text, 0 when absent: the positions the cut counts in.
size_t position(std::string_view text, std::string_view needle)
{
    const size_t p = text.find(needle);
    return p == std::string_view::npos ? 0 : p + 1;
}

// The meta tags sit in the head; only its beginning is looked at.
constexpr std::size_t kHeadBytes = 16384;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The blanks of a regular expression's \s in the C locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether text holds word (lower case) at position at, letters compared without case.
bool holdsAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (at > text.size() || text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lowerAscii(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// Whether the text after a "charset" at position at names UTF-8: blanks, "=", blanks, an
// optional quote, blanks, then "utf8" or "utf-8" (case ignored). Each step can go only one
// way, so the scan never returns to a byte it has passed.
bool namesUtf8(std::string_view text, std::size_t at)
{
    at = skipBlanks(text, at);
    if (at == text.size() || text[at] != '=') {
        return false;
    }
    at = skipBlanks(text, at + 1);
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        ++at;
    }
    at = skipBlanks(text, at);
    if (!holdsAt(text, at, "utf")) {
        return false;
    }
    at += 3;
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    return at < text.size() && text[at] == '8';
}

constexpr std::string_view kCharset = "charset";

// The blanks namesUtf8 passes end at a byte that is no "c", so the scans that start at two
// "charset"s never overlap: the whole search is linear in the text.
bool anyCharsetNamesUtf8(std::string_view text, bool insideMetaOnly)
{
    bool insideMeta = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = lowerAscii(text[i]);
        if (c == '>') {
            insideMeta = false;
        } else if (c == '<' && holdsAt(text, i, "<meta")) {
            insideMeta = true;
        } else if (c == 'c' && (insideMeta || !insideMetaOnly) && holdsAt(text, i, kCharset)) {
            if (namesUtf8(text, i + kCharset.size())) {
                return true;
            }
            i += kCharset.size() - 1;
        }
    }
    return false;
}

bool containsNoCase(std::string_view text, std::string_view word)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (holdsAt(text, i, word)) {
            return true;
        }
    }
    return false;
}

// The lines of bytes up to its first zero byte, each followed by CR LF.
std::string joinedLines(std::string_view bytes)
{
    const std::size_t end = std::min(bytes.find('\0'), bytes.size());
    std::string text;
    text.reserve(end + end / 16 + 2);
    std::size_t i = 0;
    while (i < end) {
        const std::size_t brk = bytes.find_first_of("\r\n", i);
        const std::size_t lineEnd = brk == std::string_view::npos || brk > end ? end : brk;
        text.append(bytes, i, lineEnd - i);
        text += "\r\n";
        if (lineEnd == end) {
            break;
        }
        i = lineEnd + ((bytes[lineEnd] == '\r' && lineEnd + 1 < end && bytes[lineEnd + 1] == '\n') ? 2 : 1);
    }
    return text;
}

// Each C1 control character of a UTF-8 text ("\xC2\x80".."\xC2\x9F") as the one byte 0x1A. A
// 0xC2 is always the lead byte of a character, so the pairs are exactly those characters.
void markC1Controls(std::string& utf8)
{
    std::size_t to = utf8.find('\xC2');
    if (to == std::string::npos) {
        return;
    }
    for (std::size_t from = to; from < utf8.size(); ++from) {
        const auto next = from + 1 < utf8.size() ? static_cast<unsigned char>(utf8[from + 1]) : 0u;
        if (utf8[from] == '\xC2' && next >= 0x80 && next <= 0x9F) {
            utf8[to++] = '\x1A';
            ++from;
        } else {
            utf8[to++] = utf8[from];
        }
    }
    utf8.resize(to);
}

// An answer's province (before the first "-") and type (after it; the whole answer when
// there is none), as splitWebAnswer parts it.
struct AnswerParts {
    std::string_view province;
    std::string_view type;
};

AnswerParts partsOf(std::string_view answer)
{
    const std::size_t dash = answer.find('-');
    if (dash == std::string_view::npos) {
        return {std::string_view(), answer};
    }
    return {answer.substr(0, dash), answer.substr(dash + 1)};
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

} // namespace

WebLookupSettings& webLookupSettings()
{
    static WebLookupSettings settings;
    return settings;
}

std::string searchTerm(const std::string& key)
{
    return key.substr(0, 7) + "0000";
}

std::string searchAddress(const std::string& searchUrl, const std::string& key)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out = searchUrl;
    for (const char ch : searchTerm(key)) {
        const auto c = static_cast<unsigned char>(ch);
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

std::string pageFileName(const std::string& folder, const std::string& key, int seconds, int milliseconds, int attempt)
{
    std::string safe = searchTerm(key);
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u) == 0) {
            c = '_';
        }
    }
    char time[8];
    std::snprintf(time, sizeof time, "%02d%03d", seconds % 100, milliseconds % 1000);
    std::string name = folder + safe + time;
    if (attempt > 0) {
        name += '-' + std::to_string(attempt);
    }
    return name + ".tmp";
}

bool declaresUtf8(std::string_view bytes, std::string_view contentType)
{
    if (containsNoCase(contentType, kCharset)) {
        return anyCharsetNamesUtf8(contentType, false);
    }
    return anyCharsetNamesUtf8(bytes.substr(0, kHeadBytes), true);
}

std::string pageText(std::string_view bytes, std::string_view contentType)
{
    if (declaresUtf8(bytes, contentType)) {
        // Line ends and the zero byte are the same single bytes in UTF-8 and GBK, and the
        // conversion passes them through, so joining the lines first gives the same text.
        std::string text = joinedLines(bytes);
        markC1Controls(text);
        return platform::gbk::fromUtf8(text);
    }
    return joinedLines(bytes);
}

bool fitsTheTable(std::string_view answer)
{
    if (std::any_of(answer.begin(), answer.end(), isControl)) {
        return false;
    }
    const AnswerParts parts = partsOf(answer);
    return parts.province.size() <= kAnswerTextBytes && parts.type.size() <= kAnswerTextBytes;
}

bool answersNothing(std::string_view answer)
{
    const AnswerParts parts = partsOf(answer);
    return saysNothing(parts.province, parts.type);
}

std::optional<std::string> cutAnswer(std::string_view text)
{
    static const std::string place = platform::gbk::fromUtf8("号码归属地");
    static const std::string from = platform::gbk::fromUtf8("来自");
    const size_t p1 = position(text, place);
    if (p1 <= 10) {
        return std::nullopt;
    }
    const std::string_view s = text.substr(0, p1 - 1);
    const size_t p2 = position(text, from);
    if (p2 <= 1) {
        return std::nullopt;
    }
    const size_t start = p2 + 6 - 1;
    std::string v = start <= s.size() ? std::string(s.substr(start, 10000)) : std::string();
    for (size_t at = v.find("&nbsp;"); at != std::string::npos; at = v.find("&nbsp;", at)) {
        v.erase(at, 6);
    }
    const size_t p3 = position(v, "/nobr>");
    if (p3 < 8 || v.size() < 6) {
        // The markers are there, the answer between them is empty.
        return std::nullopt;
    }
    std::string answer = v.substr(5, p3 - 7);
    if (!fitsTheTable(answer) || answersNothing(answer)) {
        return std::nullopt;
    }
    return answer;
}

} // namespace tarvel::core
