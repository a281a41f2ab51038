// The CSV text rules of the export: fields, the header line and the data lines, over the
// system's GBK bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::core {

// What a caller runs after each occurrence the comma removal deletes: the window's CSV export
// lets its messages through there, as it always has; the tools pass nothing.
using RemovalStep = std::function<void()>;

// The text with every occurrence of pattern deleted, step (when given) run after each one.
// An empty pattern deletes nothing.
std::string RemoveText(std::string_view pattern, std::string_view text, const RemovalStep& step);

// The text after a round trip through UTF-16 (a byte sequence GBK does not know comes back as
// '?'), with every double quote doubled, enclosed in double quotes.
std::string AddQuotes(std::string_view text);

// Whether a spreadsheet would read a cell beginning so as a formula: "=", "+", "-", "@", a
// tab or a carriage return first.
bool startsLikeFormula(std::string_view text);

// One field of a data line: the text without its commas (step run after each one removed),
// with a "'" put in front when it then starts like a formula, quoted.
std::string csvField(std::string_view text, const RemovalStep& step);

// What the field rule must change in a text that does not start like a formula (a lookup key,
// which begins with "1"): nothing (Plain), a comma or a quote (Special), or bytes outside
// ASCII, which are converted (NonAscii). Eight bytes at a time.
enum class FieldBytes { Plain, Special, NonAscii };
inline FieldBytes fieldBytes(std::string_view text)
{
    // Not zero when a byte of word equals c.
    const auto bytesEqual = [](std::uint64_t word, char c) {
        const std::uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
        return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    };
    std::uint64_t high = 0;
    std::uint64_t special = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word & 0x8080808080808080ull;
        special |= bytesEqual(word, ',') | bytesEqual(word, '"');
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        high |= c & 0x80u;
        special |= c == ',' || c == '"' ? 1u : 0u;
    }
    if (high != 0) {
        return FieldBytes::NonAscii;
    }
    return special != 0 ? FieldBytes::Special : FieldBytes::Plain;
}

// Whether the field rule leaves text as it is, only quoted: ASCII without commas or quotes,
// not starting like a formula, as nearly every lookup key is.
bool isPlainField(std::string_view text);

// Appends csvField(text) to line, with no step; a plain text is copied between its quotes
// without a conversion. Any thread may call it.
void appendCsvField(std::string& line, std::string_view text);

// The captions joined by commas, as they are: no quotes, nothing removed.
std::string csvHeaderLine(const std::vector<std::string>& captions);

// A row's caption and its sub-texts as fields joined by commas, step run after each comma
// removed from them; a row without sub-texts keeps the comma after its caption.
std::string csvDataLine(std::string_view caption, const std::vector<std::string>& subItems, const RemovalStep& step);

// Line end of every line, the last one included.
inline constexpr std::string_view kCsvLineEnd = "\r\n";
// Leads a CSV file written in UTF-8, so that spreadsheets take it as UTF-8 rather than the
// system's code page.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace tarvel::core
