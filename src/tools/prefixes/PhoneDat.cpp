// The phone.dat reader. Every offset from the file is checked against the buffer before it
// is used: this code runs under the fuzzer with AddressSanitizer.
#include "PhoneDat.h"

#include "Utf8.h"

#include "tools/ToolFailure.h"

#include <unordered_map>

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

[[noreturn]] void fail(const std::string& reason)
{
    throw ToolError(reason);
}

std::string entryName(std::size_t index, std::uint32_t prefix)
{
    return "index entry " + std::to_string(index) + " (prefix " + std::to_string(prefix) + ")";
}

// The record starting at offset, which the caller has placed inside the record area.
PhoneDatRecord readRecord(std::string_view bytes, std::size_t offset, std::size_t recordAreaEnd)
{
    const std::string_view area = bytes.substr(0, recordAreaEnd);
    const std::size_t zero = area.find('\0', offset);
    const std::string where = "the record at offset " + std::to_string(offset);
    if (zero == std::string_view::npos) {
        fail(where + " has no terminating zero byte before the index");
    }
    const std::string_view text = area.substr(offset, zero - offset);
    if (!isValidUtf8(text)) {
        fail(where + " is not valid UTF-8");
    }
    std::string fields[kFieldCount];
    std::size_t start = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const std::size_t bar = text.find('|', start);
        const bool last = i == kFieldCount - 1;
        if (last != (bar == std::string_view::npos)) {
            fail(where + " is not of the form province|city|postcode|areacode");
        }
        if (last) {
            fields[i] = std::string(text.substr(start));
        } else {
            fields[i] = std::string(text.substr(start, bar - start));
            start = bar + 1;
        }
    }
    if (fields[0].empty()) {
        fail(where + " names no province");
    }
    return PhoneDatRecord{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3])};
}

} // namespace

PhoneDat parsePhoneDat(std::string_view bytes)
{
    if (bytes.empty()) {
        fail("the file is empty");
    }
    if (bytes.size() < kHeaderSize) {
        fail("the file is truncated: " + std::to_string(bytes.size()) + " bytes, shorter than its 8-byte header");
    }
    PhoneDat dat;
    dat.version = std::string(bytes.substr(0, 4));
    for (const char c : dat.version) {
        if (c < 0x20 || c > 0x7E) {
            fail("the version in the first 4 bytes is not ASCII text");
        }
    }
    const std::size_t indexOffset = readLe32(bytes, 4);
    if (indexOffset < kHeaderSize || indexOffset > bytes.size()) {
        fail("the index offset " + std::to_string(indexOffset) + " lies outside the file (8 to " +
             std::to_string(bytes.size()) + ")");
    }
    const std::size_t indexSize = bytes.size() - indexOffset;
    if (indexSize % kEntrySize != 0) {
        fail("the file is truncated: its index ends in a partial entry of " + std::to_string(indexSize % kEntrySize) +
             " of 9 bytes");
    }
    if (indexSize == 0) {
        fail("the index holds no entries");
    }
    const std::size_t count = indexSize / kEntrySize;
    dat.entries.reserve(count);
    std::unordered_map<std::size_t, std::uint32_t> recordAt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = indexOffset + i * kEntrySize;
        const std::uint32_t prefix = readLe32(bytes, at);
        const std::size_t offset = readLe32(bytes, at + 4);
        const auto type = static_cast<std::uint8_t>(bytes[at + 8]);
        if (prefix < kFirstPrefix || prefix > kLastPrefix) {
            fail(entryName(i, prefix) + ": the prefix lies outside 1000000 to 1999999");
        }
        if (!dat.entries.empty() && prefix <= dat.entries.back().prefix) {
            fail(entryName(i, prefix) + ": out of order after prefix " + std::to_string(dat.entries.back().prefix));
        }
        if (type < 1 || type > 8) {
            fail(entryName(i, prefix) + ": card type " + std::to_string(type) + " outside 1 to 8");
        }
        if (offset < kHeaderSize || offset >= indexOffset) {
            fail(entryName(i, prefix) + ": record offset " + std::to_string(offset) +
                 " lies outside the record area (8 to " + std::to_string(indexOffset) + ")");
        }
        // Records follow each other, each ended by a zero byte: an offset into the middle of
        // one would read the tail of its texts as another place.
        if (offset != kHeaderSize && bytes[offset - 1] != '\0') {
            fail(entryName(i, prefix) + ": record offset " + std::to_string(offset) + " does not start a record");
        }
        auto found = recordAt.find(offset);
        if (found == recordAt.end()) {
            dat.records.push_back(readRecord(bytes, offset, indexOffset));
            found = recordAt.emplace(offset, static_cast<std::uint32_t>(dat.records.size() - 1)).first;
        }
        dat.entries.push_back(PhoneDatEntry{prefix, found->second, type});
    }
    return dat;
}

} // namespace tarvel::tools::prefixes
