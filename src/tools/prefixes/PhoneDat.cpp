// The phone.dat reader. Every offset from the file is checked against the buffer before it
// is used: this code runs under the fuzzer with AddressSanitizer.
#include "PhoneDat.h"

#include "Utf8.h"

#include "core/table/IdIndex.h"
#include "core/table/PlaceText.h"
#include "tools/ToolFailure.h"

#include <QCoreApplication>
#include <QString>

namespace tarvel::tools::prefixes {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 9;
constexpr int kFieldCount = 4;

std::uint32_t readLe32(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The reasons are told in the desktop's language.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::prefixes::PhoneDat)
};

[[noreturn]] void fail(const QString& reason)
{
    throw ToolError(reason.toStdString());
}

// A reason about index entry index, which holds prefix: %1 and %2 in reason, then the numbers
// given after them.
template <typename... Numbers>
[[noreturn]] void failEntry(const char* reason, std::size_t index, std::uint32_t prefix, Numbers... numbers)
{
    QString text = Texts::tr(reason).arg(index).arg(prefix);
    ((text = text.arg(numbers)), ...);
    fail(text);
}

constexpr char kFieldBar = '|';

// The four fields of a record's text; false when it has another number of them.
bool splitRecord(std::string_view text, PhoneDatRecord& record)
{
    std::string_view* const fields[kFieldCount] = {&record.province, &record.city, &record.postcode, &record.areaCode};
    std::size_t start = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const std::size_t bar = text.find(kFieldBar, start);
        const bool last = i == kFieldCount - 1;
        if (last != (bar == std::string_view::npos)) {
            return false;
        }
        *fields[i] = last ? text.substr(start) : text.substr(start, bar - start);
        start = bar + 1;
    }
    return true;
}

// The text of the record starting at offset, up to its zero byte, which the caller has
// found there.
std::string_view recordText(std::string_view area, std::size_t offset)
{
    return area.substr(offset, area.find('\0', offset) - offset);
}

// Checks the record starting at offset, which the caller has placed inside the record area,
// when entry (holding prefix) is the first to point at it.
void checkRecord(std::string_view bytes, std::size_t offset, std::size_t recordAreaEnd, std::size_t entry,
                 std::uint32_t prefix)
{
    const std::string_view area = bytes.substr(0, recordAreaEnd);
    const QString where = QString::number(offset);
    if (area.find('\0', offset) == std::string_view::npos) {
        fail(Texts::tr("the record at offset %1 has no terminating zero byte before the index").arg(where));
    }
    const std::string_view text = recordText(area, offset);
    if (!isValidUtf8(text)) {
        fail(Texts::tr("the record at offset %1 is not valid UTF-8").arg(where));
    }
    PhoneDatRecord record;
    if (!splitRecord(text, record)) {
        fail(Texts::tr("the record at offset %1 is not of the form province|city|postcode|areacode").arg(where));
    }
    if (record.province.empty()) {
        fail(Texts::tr("the record at offset %1 names no province").arg(where));
    }
    // The same rule as a CSV file's names meet.
    switch (core::placeTextFault(record.province)) {
    case core::PlaceTextFault::None:
        break;
    case core::PlaceTextFault::ControlCharacter:
        failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                    "index entry %1 (prefix %2): the province of the record at offset %3 holds a "
                                    "control character"),
                  entry, prefix, offset);
    case core::PlaceTextFault::TooLong:
        failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                    "index entry %1 (prefix %2): the province of the record at offset %3 is longer "
                                    "than %4 bytes in GBK"),
                  entry, prefix, offset, core::kMaxPlaceTextGbkBytes);
    }
    switch (core::placeTextFault(record.city)) {
    case core::PlaceTextFault::None:
        break;
    case core::PlaceTextFault::ControlCharacter:
        failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                    "index entry %1 (prefix %2): the city of the record at offset %3 holds a "
                                    "control character"),
                  entry, prefix, offset);
    case core::PlaceTextFault::TooLong:
        failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                    "index entry %1 (prefix %2): the city of the record at offset %3 is longer "
                                    "than %4 bytes in GBK"),
                  entry, prefix, offset, core::kMaxPlaceTextGbkBytes);
    }
}

} // namespace

PhoneDat parsePhoneDat(std::string_view bytes)
{
    if (bytes.empty()) {
        fail(Texts::tr("the file is empty"));
    }
    if (bytes.size() < kHeaderSize) {
        fail(Texts::tr("the file is truncated: %1 bytes, shorter than its 8-byte header").arg(bytes.size()));
    }
    PhoneDat dat;
    dat.version = std::string(bytes.substr(0, 4));
    for (const char c : dat.version) {
        if (c < 0x20 || c > 0x7E) {
            fail(Texts::tr("the version in the first 4 bytes is not ASCII text"));
        }
    }
    const std::size_t indexOffset = readLe32(bytes, 4);
    if (indexOffset < kHeaderSize || indexOffset > bytes.size()) {
        fail(Texts::tr("the index offset %1 lies outside the file (8 to %2)")
                 .arg(QString::number(indexOffset), QString::number(bytes.size())));
    }
    const std::size_t indexSize = bytes.size() - indexOffset;
    if (indexSize % kEntrySize != 0) {
        fail(Texts::tr("the file is truncated: its index ends in a partial entry of %1 of 9 bytes")
                 .arg(indexSize % kEntrySize));
    }
    if (indexSize == 0) {
        fail(Texts::tr("the index holds no entries"));
    }
    const std::size_t count = indexSize / kEntrySize;
    dat.entries.reserve(count);
    dat.bytes = bytes;
    core::IdIndex recordAt; // by offset
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = indexOffset + i * kEntrySize;
        const std::uint32_t prefix = readLe32(bytes, at);
        const std::size_t offset = readLe32(bytes, at + 4);
        const auto type = static_cast<std::uint8_t>(bytes[at + 8]);
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                        "index entry %1 (prefix %2): the prefix lies outside 1000000 to 1999999"),
                      i, prefix);
        }
        if (!dat.entries.empty() && prefix <= dat.entries.back().prefix) {
            failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                        "index entry %1 (prefix %2): out of order after prefix %3"),
                      i, prefix, dat.entries.back().prefix);
        }
        if (type < 1 || type > 8) {
            failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                        "index entry %1 (prefix %2): card type %3 outside 1 to 8"),
                      i, prefix, unsigned{type});
        }
        if (offset < kHeaderSize || offset >= indexOffset) {
            failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                        "index entry %1 (prefix %2): record offset %3 lies outside the record area "
                                        "(8 to %4)"),
                      i, prefix, offset, indexOffset);
        }
        // Records follow each other, each ended by a zero byte: an offset into the middle of
        // one would read the tail of its texts as another place.
        if (offset != kHeaderSize && bytes[offset - 1] != '\0') {
            failEntry(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PhoneDat",
                                        "index entry %1 (prefix %2): record offset %3 does not start a record"),
                      i, prefix, offset);
        }
        std::vector<std::uint32_t>& offsets = dat.recordOffsets;
        // Public files give a place to runs of prefixes: most entries point where the one
        // before did.
        if (!dat.entries.empty() && offsets[dat.entries.back().record] == offset) {
            dat.entries.push_back(PhoneDatEntry{prefix, dat.entries.back().record, type});
            continue;
        }
        const std::uint32_t record = recordAt.intern(
            offset, [&](std::uint32_t held) { return offsets[held] == offset; },
            [&](std::uint32_t held) { return std::size_t{offsets[held]}; },
            [&] {
                checkRecord(bytes, offset, indexOffset, i, prefix);
                offsets.push_back(static_cast<std::uint32_t>(offset));
                return static_cast<std::uint32_t>(offsets.size() - 1);
            });
        dat.entries.push_back(PhoneDatEntry{prefix, record, type});
    }
    return dat;
}

PhoneDatRecord PhoneDat::record(std::uint32_t i) const
{
    PhoneDatRecord record;
    splitRecord(recordText(bytes, recordOffsets[i]), record);
    return record;
}

} // namespace tarvel::tools::prefixes
