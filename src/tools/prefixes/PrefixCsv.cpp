// The CSV reader: encoding detection, the header rule, quoted fields, and the checks that keep
// a bad line from reaching the table.
#include "PrefixCsv.h"

#include "CarrierNames.h"
#include "PhoneDat.h"
#include "PlaceNames.h"
#include "Utf8.h"

#include "core/table/PlaceText.h"
#include "platform/text/Gbk.h"
#include "tools/ToolFailure.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace tarvel::tools::prefixes {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFieldCount = 4;

// The reasons are told in the desktop's language.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::prefixes::PrefixCsv)
};

[[noreturn]] void fail(std::size_t line, const QString& reason)
{
    throw ToolError(Texts::tr("line %1: %2").arg(QString::number(line), reason).toStdString());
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

// The encoding is decided by the first line that needs one and held to by every later line:
// UTF-8 Chinese is often valid GBK as well, so a mixed file read whole as GBK would be stored
// garbled without a word.
class LineDecoder {
public:
    void decideUtf8ByMark() { m_encoding = Encoding::Utf8; }
    bool isGbk() const { return m_encoding == Encoding::Gbk; }

    // The line as UTF-8: itself, or converted from GBK. Throws ToolError naming the line when
    // it breaks the file's encoding.
    std::string_view utf8(std::string_view line, std::size_t number)
    {
        if (platform::gbk::isAscii(line)) {
            return line;
        }
        const bool utf8 = isValidUtf8(line);
        switch (m_encoding) {
        case Encoding::Undecided:
            if (utf8) {
                m_encoding = Encoding::Utf8;
            } else if (isValidGbk(line)) {
                m_encoding = Encoding::Gbk;
            } else {
                fail(number, Texts::tr("the text is neither UTF-8 nor GBK"));
            }
            m_decidedOn = number;
            break;
        case Encoding::Utf8:
            if (!utf8) {
                fail(number,
                     decidedBy(Texts::tr("the text is not UTF-8, while its byte order mark makes the file UTF-8"),
                               Texts::tr("the text is not UTF-8, while line %1 made the file UTF-8")));
            }
            break;
        case Encoding::Gbk:
            // Only a line can make the file GBK: a byte order mark makes it UTF-8.
            if (utf8) {
                fail(number, Texts::tr("the text is UTF-8, while line %1 made the file GBK").arg(m_decidedOn));
            }
            if (!isValidGbk(line)) {
                fail(number, Texts::tr("the text is not GBK, while line %1 made the file GBK").arg(m_decidedOn));
            }
            break;
        }
        if (m_encoding != Encoding::Gbk) {
            return line;
        }
        m_converted = platform::gbk::toUtf8(line);
        return m_converted;
    }

private:
    enum class Encoding { Undecided, Utf8, Gbk };

    // The reason that names what decided the encoding: the mark, or line %1.
    QString decidedBy(const QString& byMark, const QString& byLine) const
    {
        return m_decidedOn == 0 ? byMark : byLine.arg(m_decidedOn);
    }

    Encoding m_encoding = Encoding::Undecided;
    std::size_t m_decidedOn = 0; // 0: the byte order mark
    std::string m_converted;
};

// A name goes into the table and from there into exported files and forum posts: the one rule
// every reader holds names to (core/PlaceText.h).
// Which name checkName looks at.
enum class Name { Province, City };

void checkName(std::size_t line, Name what, const std::string& name)
{
    switch (core::placeTextFault(name)) {
    case core::PlaceTextFault::None:
        return;
    case core::PlaceTextFault::ControlCharacter:
        fail(line, what == Name::Province ? Texts::tr("the province holds a control character")
                                          : Texts::tr("the city holds a control character"));
    case core::PlaceTextFault::TooLong:
        fail(line, (what == Name::Province ? Texts::tr("the province is longer than %1 bytes in GBK")
                                           : Texts::tr("the city is longer than %1 bytes in GBK"))
                       .arg(core::kMaxPlaceTextGbkBytes));
    }
}

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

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
        throw ToolError(Texts::tr("the file is empty").toStdString());
    }
    ImportedPrefixes imported;
    std::string_view text = bytes;
    LineDecoder decoder;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        decoder.decideUtf8ByMark();
    }

    PlaceGatherer gatherer(imported);
    // The line each prefix was given on, 0 for none yet. Zeroed by calloc, whose fresh pages
    // cost no memory until a prefix is written there: a short file touches a few.
    const std::unique_ptr<std::uint32_t, FreeMemory> lineOf(
        static_cast<std::uint32_t*>(std::calloc(kLastPrefix - kFirstPrefix + 1, sizeof(std::uint32_t))));
    if (!lineOf) {
        throw std::bad_alloc();
    }
    std::vector<std::string> fields;
    std::size_t lineNumber = 0;
    bool seenLine = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string_view line = decoder.utf8(raw, lineNumber);
        if (trimmed(line).empty()) {
            continue;
        }
        if (!splitFields(line, fields)) {
            fail(lineNumber, Texts::tr("a quoted field is not closed where it should be"));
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
            fail(lineNumber, Texts::tr("expected 4 fields prefix,province,city,type, found %1").arg(fields.size()));
        }
        if (fields[0].size() != 7 || !allDigits(fields[0])) {
            fail(lineNumber, Texts::tr("the prefix is not 7 digits"));
        }
        const auto prefix = static_cast<std::uint32_t>(std::stoul(fields[0]));
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            fail(lineNumber,
                 Texts::tr("the prefix %1 lies outside 1000000 to 1999999").arg(QString::fromStdString(fields[0])));
        }
        if (fields[1].empty()) {
            fail(lineNumber, Texts::tr("no province"));
        }
        checkName(lineNumber, Name::Province, fields[1]);
        checkName(lineNumber, Name::City, fields[2]);
        const int type = carrierType(fields[3]);
        if (type == 0) {
            fail(lineNumber, Texts::tr("the type is neither 1 to 8 nor a carrier name"));
        }
        std::uint32_t& firstLine = lineOf.get()[prefix - kFirstPrefix];
        if (firstLine != 0) {
            fail(lineNumber, Texts::tr("the prefix %1 is given again (first on line %2)")
                                 .arg(QString::fromStdString(fields[0]), QString::number(firstLine)));
        }
        firstLine = static_cast<std::uint32_t>(lineNumber);
        imported.prefixes.push_back(ImportedPrefix{prefix, gatherer.place(fields[1], fields[2], type)});
    }
    if (imported.prefixes.empty()) {
        throw ToolError(Texts::tr("the file holds no prefixes").toStdString());
    }
    imported.description = decoder.isGbk() ? "CSV (GBK)" : "CSV (UTF-8)";
    std::sort(imported.prefixes.begin(), imported.prefixes.end(),
              [](const ImportedPrefix& a, const ImportedPrefix& b) { return a.prefix < b.prefix; });
    return imported;
}

} // namespace tarvel::tools::prefixes
