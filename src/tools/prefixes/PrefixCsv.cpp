// The CSV reader: encoding detection, the header rule, quoted fields, and the checks that keep
// a bad line from reaching the table.
#include "PrefixCsv.h"

#include "CarrierNames.h"
#include "PhoneDat.h"
#include "PlaceNames.h"
#include "Utf8.h"

#include "platform/text/Gbk.h"
#include "tools/ToolFailure.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tarvel::tools::prefixes {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFieldCount = 4;

[[noreturn]] void fail(std::size_t line, const std::string& reason)
{
    throw ToolError("line " + std::to_string(line) + ": " + reason);
}

// The fields of one line; false when a quote is left open.
bool splitFields(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    std::string field;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        field.clear();
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size()) {
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            const std::size_t comma = line.find(',', i);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            if (!trimmed(line.substr(i, end - i)).empty()) {
                return false;
            }
            fields.push_back(field);
            if (comma == std::string_view::npos) {
                return true;
            }
            i = comma + 1;
        } else {
            const std::size_t comma = line.find(',', i);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            fields.emplace_back(trimmed(line.substr(i, end - i)));
            if (comma == std::string_view::npos) {
                return true;
            }
            i = comma + 1;
        }
    }
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isValidGbk(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) {
            return false;
        }
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
            return false;
        }
    }
    return true;
}

ImportedPrefixes parsePrefixCsv(std::string_view bytes)
{
    if (bytes.empty()) {
        throw ToolError("the file is empty");
    }
    ImportedPrefixes imported;
    std::string converted;
    std::string_view text = bytes;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        imported.description = "CSV (UTF-8)";
    } else if (isValidUtf8(text)) {
        imported.description = "CSV (UTF-8)";
    } else if (isValidGbk(text)) {
        converted = platform::gbk::toUtf8(text);
        text = converted;
        imported.description = "CSV (GBK)";
    } else {
        throw ToolError("the text is neither UTF-8 nor GBK");
    }

    std::map<ImportedPlace, std::uint32_t, bool (*)(const ImportedPlace&, const ImportedPlace&)> placeOf(
        [](const ImportedPlace& a, const ImportedPlace& b) {
            return std::tie(a.province, a.city, a.type) < std::tie(b.province, b.city, b.type);
        });
    std::map<std::uint32_t, std::size_t> lineOf;
    std::vector<std::string> fields;
    std::size_t lineNumber = 0;
    bool seenLine = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (trimmed(line).empty()) {
            continue;
        }
        if (!splitFields(line, fields)) {
            fail(lineNumber, "a quoted field is not closed where it should be");
        }
        // A header names its columns; a first field with a digit in it is a (perhaps
        // mistyped) prefix, which must not vanish as a header.
        const bool header =
            !seenLine && std::none_of(fields[0].begin(), fields[0].end(), [](char c) { return c >= '0' && c <= '9'; });
        seenLine = true;
        if (header) {
            continue;
        }
        if (fields.size() != kFieldCount) {
            fail(lineNumber, "expected 4 fields prefix,province,city,type, found " + std::to_string(fields.size()));
        }
        if (fields[0].size() != 7 || !allDigits(fields[0])) {
            fail(lineNumber, "the prefix is not 7 digits");
        }
        const auto prefix = static_cast<std::uint32_t>(std::stoul(fields[0]));
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            fail(lineNumber, "the prefix " + fields[0] + " lies outside 1000000 to 1999999");
        }
        if (fields[1].empty()) {
            fail(lineNumber, "no province");
        }
        const int type = carrierType(fields[3]);
        if (type == 0) {
            fail(lineNumber, "the type is neither 1 to 8 nor a carrier name");
        }
        const auto [previous, fresh] = lineOf.emplace(prefix, lineNumber);
        if (!fresh) {
            fail(lineNumber, "the prefix " + fields[0] + " is given again (first on line " +
                                 std::to_string(previous->second) + ")");
        }
        ImportedPlace place{fields[1], fields[2], type};
        auto found = placeOf.find(place);
        if (found == placeOf.end()) {
            imported.places.push_back(place);
            found = placeOf.emplace(std::move(place), static_cast<std::uint32_t>(imported.places.size() - 1)).first;
        }
        imported.prefixes.push_back(ImportedPrefix{prefix, found->second});
    }
    if (imported.prefixes.empty()) {
        throw ToolError("the file holds no prefixes");
    }
    std::sort(imported.prefixes.begin(), imported.prefixes.end(),
              [](const ImportedPrefix& a, const ImportedPrefix& b) { return a.prefix < b.prefix; });
    return imported;
}

} // namespace tarvel::tools::prefixes
