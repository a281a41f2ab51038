// The CSV text rules. A field is quoted with its inner quotes doubled, so that a CSV reader
// gets back the text as it stands in the list, less its commas; a field a spreadsheet would
// take for a formula gets a leading apostrophe.
#include "CsvRules.h"

#include "platform/text/Gbk.h"

namespace tarvel::core {

std::string RemoveText(std::string_view pattern, std::string_view text, const RemovalStep& step)
{
    std::string working(text);
    if (pattern.empty()) {
        return working;
    }
    // Searching again from the start finds an occurrence that a deletion joins together.
    for (size_t at = working.find(pattern); at != std::string::npos; at = working.find(pattern)) {
        working.erase(at, pattern.size());
        if (step) {
            step();
        }
    }
    return working;
}

std::string AddQuotes(std::string_view text)
{
    // ASCII comes back from the round trip unchanged; skipping it keeps long exports fast.
    const std::string converted =
        platform::gbk::isAscii(text) ? std::string(text) : platform::gbk::fromUnicode(platform::gbk::toUnicode(text));
    std::string quoted;
    quoted.reserve(converted.size() + 2);
    quoted += '"';
    for (const char c : converted) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool startsLikeFormula(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

namespace {

// A field's text once its commas are gone.
std::string quotedField(std::string kept)
{
    // The file is opened by the shell, usually in a spreadsheet: a web answer or an imported
    // name such as "=HYPERLINK(...)" must arrive there as text, not run as a formula.
    if (startsLikeFormula(kept)) {
        kept.insert(kept.begin(), '\'');
    }
    return AddQuotes(kept);
}

} // namespace

std::string csvField(std::string_view text, const RemovalStep& step)
{
    return quotedField(RemoveText(",", text, step));
}

void appendCsvField(std::string& line, std::string_view text)
{
    if (!isPlainField(text)) {
        // RemoveText's result without a step: deleting a one-byte pattern again and again
        // deletes every occurrence.
        std::string kept(text);
        std::erase(kept, ',');
        line += quotedField(std::move(kept));
        return;
    }
    line += '"';
    line += text;
    line += '"';
}

bool isPlainField(std::string_view text)
{
    return !startsLikeFormula(text) && fieldBytes(text) == FieldBytes::Plain;
}

std::string csvHeaderLine(const std::vector<std::string>& captions)
{
    std::string line;
    for (size_t i = 0; i < captions.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += captions[i];
    }
    return line;
}

std::string csvDataLine(std::string_view caption, const std::vector<std::string>& subItems, const RemovalStep& step)
{
    std::string line = csvField(caption, step);
    line += ',';
    for (size_t k = 0; k < subItems.size(); ++k) {
        if (k > 0) {
            line += ',';
        }
        line += csvField(subItems[k], step);
    }
    return line;
}

} // namespace tarvel::core
