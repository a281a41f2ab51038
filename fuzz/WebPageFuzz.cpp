// libFuzzer target for the search page's reading (charset scan, page text, cut): input is the
// Content-Type, a line end, then the page; nothing may crash and every promise must hold.
#include "core/web/WebLookup.h"
#include "platform/text/Gbk.h"

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

namespace {

// The backtracking search the scan replaced, as the answer it must give: affordable on small
// inputs only.
bool declaresUtf8ByRegex(std::string_view bytes, std::string_view contentType)
{
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    };
    static const std::regex charsetUtf8(R"(charset\s*=\s*["']?\s*utf-?8)", std::regex::icase);
    static const std::regex metaUtf8(R"(<meta[^>]*charset\s*=\s*["']?\s*utf-?8)", std::regex::icase);
    const std::string type = lower(contentType);
    if (type.find("charset") != std::string::npos) {
        return std::regex_search(type, charsetUtf8);
    }
    return std::regex_search(lower(bytes.substr(0, 16384)), metaUtf8);
}

// The lines up to the first zero byte, each followed by CR LF: the reading the page text
// promises, written the plain way.
std::string joinedLines(std::string_view bytes)
{
    std::string text;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            text += line + "\r\n";
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        text += line + "\r\n";
    }
    return text;
}

// Each C1 control character (U+0080..U+009F) of a UTF-8 text as the byte 0x1A, one character
// at a time.
std::string c1Marked(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xC2 &&
            static_cast<unsigned char>(utf8[i + 1]) >= 0x80 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '\x1A';
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// What the table may take, the plain way: no byte below 0x20 nor 0x7F, the province before
// the first "-" and the type after it at most 255 bytes each.
bool fitsTheTable(std::string_view answer)
{
    std::size_t part = 0;
    bool dashSeen = false;
    for (const char c : answer) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
        if (c == '-' && !dashSeen) {
            dashSeen = true;
            part = 0;
        } else if (++part > 255) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarvel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view contentType =
        newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view page = newline == std::string_view::npos ? input : input.substr(newline + 1);

    const bool utf8 = core::declaresUtf8(page, contentType);
    if (page.size() <= 1024 && contentType.size() <= 256 && utf8 != declaresUtf8ByRegex(page, contentType)) {
        __builtin_trap();
    }

    // The text is the page's lines, converted (C1 controls marked) when declared UTF-8, joined
    // with CR LF.
    const std::string text = core::pageText(page, contentType);
    const std::string expected = joinedLines(utf8 ? std::string_view(platform::gbk::fromUtf8(c1Marked(page))) : page);
    if (text != expected) {
        __builtin_trap();
    }
    // Read again as GBK, the text is itself: nothing is left to split or cut.
    if (core::pageText(text, "text/html; charset=gbk") != text) {
        __builtin_trap();
    }

    // An answer holds no control byte and fits the table, and the rule agrees with the plain one.
    const std::optional<std::string> answer = core::cutAnswer(text);
    if (answer && (answer->size() > 10000 || !fitsTheTable(*answer))) {
        __builtin_trap();
    }
    if (core::fitsTheTable(page) != fitsTheTable(page)) {
        __builtin_trap();
    }
    return 0;
}
