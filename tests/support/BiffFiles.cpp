// Records as the BIFF8 and BIFF5 formats lay them out, and the compound file as version 3 of
// the format does: FAT, DIFAT past 109 FAT sectors, a mini stream with its own FAT, and a
// directory whose entries hang off the root as a chain of right siblings.
#include "BiffFiles.h"

#include <algorithm>
#include <cstring>

namespace tarvel::testsupport::biff {
namespace {

// Builds the bytes of legacy spreadsheet files for tests: the little-endian helpers u16, u32 and
// f64 feed record(), which wraps each body in its four-byte header for every cell, string and
// sheet builder. sst() spreads shared strings over an SST record and CONTINUE records of bounded
// size. workbookStream() joins global and sheet records and works out the stream offset each
// BOUNDSHEET points to. compoundFile() packs named streams into sectors with their allocation
// tables, directory and header, and is the only user of the constants below.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniSector = 64;
// Streams shorter than this go to the mini stream; the same value is written into the header, so
// readers split streams at the same size.
constexpr std::size_t kMiniCutoff = 4096;

// The six bytes that open most cell records here: row, column, then the fixed value 15, each two
// bytes little-endian. mulRk writes its own head instead.
std::string cellHead(unsigned row, unsigned column)
{
    return u16(row) + u16(column) + u16(15);
}

// True when every code unit is below 0x100 and so fits in one byte; empty text counts as narrow
// and gets the 8-bit flag.
bool narrow(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// Writes each UTF-16 unit low byte first, and the high byte only when wide; callers pass wide as
// false only for pieces whose units are all below 0x100, so nothing is dropped.
void appendCharacters(std::string& out, std::u16string_view text, bool wide)
{
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        if (wide) {
            out += static_cast<char>(c >> 8);
        }
    }
}

// Count, flag and characters: a two-byte character count, a flag byte of 1 for 16-bit characters
// or 0 for 8-bit, then the characters, so u"ab" gives 02 00 00 61 62.
std::string unicodeString(std::u16string_view text)
{
    const bool wide = !narrow(text);
    std::string out = u16(static_cast<unsigned>(text.size())) + static_cast<char>(wide ? 1 : 0);
    appendCharacters(out, text, wide);
    return out;
}

} // namespace

// Keeps only the low 16 bits, low byte first: 0x12345 becomes 45 23 and the 1 is lost.
std::string u16(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// Low half first, so 0x11223344 comes out as 44 33 22 11.
std::string u32(std::uint32_t value)
{
    return u16(value & 0xFFFF) + u16(value >> 16);
}

// Copies the double's bit pattern with memcpy rather than a cast, then writes it as eight
// little-endian bytes, low word first.
std::string f64(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

// A two-byte type, a two-byte body length and the body. The length goes through u16, so callers
// must keep bodies within 65,535 bytes; sst() does this through recordBytes.
std::string record(std::uint16_t type, std::string_view body)
{
    return u16(type) + u16(static_cast<unsigned>(body.size())) + std::string(body);
}

std::string number(unsigned row, unsigned column, double value)
{
    // The cell head plus the value as an 8-byte double: a 14-byte body.
    return record(0x0203, cellHead(row, column) + f64(value));
}

std::string rk(unsigned row, unsigned column, std::uint32_t value)
{
    // The cell head plus a four-byte value from rkInteger or rkDouble: a 10-byte body.
    return record(0x027E, cellHead(row, column) + u32(value));
}

// Row and first column, then six bytes per cell (the fixed 15 and the value), and last the last
// column. Three values from column 2 end with column 4; an empty vector writes firstColumn - 1.
std::string mulRk(unsigned row, unsigned firstColumn, const std::vector<std::uint32_t>& values)
{
    std::string body = u16(row) + u16(firstColumn);
    for (const std::uint32_t value : values) {
        body += u16(15) + u32(value);
    }
    return record(0x00BD, body + u16(firstColumn + static_cast<unsigned>(values.size()) - 1));
}

std::uint32_t rkInteger(std::int32_t stored, bool hundredfold)
{
    // Bit 1 marks an integer, bit 0 the hundredfold form, and the value fills the upper 30 bits.
    // rkInteger(5) is 5 << 2 | 2 = 22, or 23 with hundredfold; bits above 30 are shifted out.
    return static_cast<std::uint32_t>(stored) << 2 | 2u | (hundredfold ? 1u : 0u);
}

std::uint32_t rkDouble(double stored, bool hundredfold)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &stored, sizeof bits);
    // Keeps only the double's high 32 bits, whose two low bits then serve as flags, so they must
    // already be clear. 1.0 (0x3FF0000000000000) gives 0x3FF00000, and hundredfold sets bit 0.
    return static_cast<std::uint32_t>(bits >> 32) | (hundredfold ? 1u : 0u);
}

// Points the cell at the index-th string, in the order sst() was given them.
std::string labelSst(unsigned row, unsigned column, std::uint32_t index)
{
    return record(0x00FD, cellHead(row, column) + u32(index));
}

std::string label8(unsigned row, unsigned column, std::u16string_view text)
{
    return record(0x0204, cellHead(row, column) + unicodeString(text));
}

// Unlike label8, there is no flag byte: only a two-byte byte count and the raw bytes.
std::string label5(unsigned row, unsigned column, std::string_view bytes)
{
    return record(0x0204, cellHead(row, column) + u16(static_cast<unsigned>(bytes.size())) + std::string(bytes));
}

// The value byte comes first, then 1 if it is an error code or 0 if a boolean.
std::string boolErr(unsigned row, unsigned column, bool error, std::uint8_t value)
{
    return record(0x0205, cellHead(row, column) + static_cast<char>(value) + static_cast<char>(error ? 1 : 0));
}

// After the cached double come a two-byte and a four-byte zero field, then the token length 3.
// That length counts the token byte 0x1E and its two-byte operand.
std::string formulaNumber(unsigned row, unsigned column, double value)
{
    // Its tokens: one integer constant (ptgInt 1).
    return record(0x0006, cellHead(row, column) + f64(value) + u16(0) + u32(0) + u16(3) + "\x1E" + u16(1));
}

std::string formulaText(unsigned row, unsigned column)
{
    // The eight result bytes hold no number, only six zeros then 0xFF 0xFF; the text is left to a
    // STRING record, as string8 builds, which the caller places after this one.
    const std::string result = std::string("\0\0\0\0\0\0", 6) + "\xFF\xFF";
    return record(0x0006, cellHead(row, column) + result + u16(0) + u32(0) + u16(3) + "\x1E" + u16(1));
}

// The body is only the count, flag and characters form that label8 also uses.
std::string string8(std::u16string_view text)
{
    return record(0x0207, unicodeString(text));
}

// First row and first column are written as 0, so rows and columns give the extent from the
// sheet's start; the body is 14 bytes.
std::string dimension(std::uint32_t rows, std::uint16_t columns)
{
    return record(0x0200, u32(0) + u32(rows) + u16(0) + u16(columns) + u16(0));
}

// The body is the two-byte code page number alone.
std::string codePage(std::uint16_t number)
{
    return record(0x0042, u16(number));
}

// Fills a list of bodies, each at most recordBytes long. The first opens with the total and unique
// string counts, both set to strings.size().
std::string sst(const std::vector<SharedString>& strings, std::size_t recordBytes)
{
    std::vector<std::string> bodies(1, u32(static_cast<std::uint32_t>(strings.size())) +
                                           u32(static_cast<std::uint32_t>(strings.size())));
    // Space left in the current body, clamped at zero so that a body already full reads as 0
    // rather than wrapping round.
    const auto room = [&] { return recordBytes - std::min(recordBytes, bodies.back().size()); };
    // Bytes that may be cut anywhere.
    const auto put = [&](std::string_view bytes) {
        // Starts a new body whenever the current one is full, so run and phonetic bytes flow
        // across CONTINUE boundaries with no flag byte between them.
        while (!bytes.empty()) {
            if (room() == 0) {
                bodies.emplace_back();
            }
            const std::size_t n = std::min(room(), bytes.size());
            bodies.back().append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    };
    for (const SharedString& s : strings) {
        // The count covers the whole string, even when its characters end up split over several
        // records.
        std::string head = u16(static_cast<unsigned>(s.text.size()));
        std::string counts;
        char flags = 0;
        // Flag 8 announces the run count and flag 4 the phonetic size, and the counts follow the
        // flag byte in that order. Bit 0, for 16-bit characters, is added once the first piece is
        // measured.
        if (s.runs > 0) {
            flags |= 8;
            counts += u16(s.runs);
        }
        if (!s.phonetic.empty()) {
            flags |= 4;
            counts += u32(static_cast<std::uint32_t>(s.phonetic.size()));
        }
        // The head and the first character are never cut from each other.
        if (room() < head.size() + 1 + counts.size() + 2) {
            // Needs room for the head, flag byte, counts and two bytes, enough for one 16-bit
            // character. A string with 3 runs needs 2 + 1 + 2 + 2 = 7 bytes, so with 6 left it
            // opens a new CONTINUE body.
            bodies.emplace_back();
        }
        std::u16string_view rest = s.text;
        // The first piece: as many characters as the record takes, in the width they need.
        std::size_t take = 0;
        bool wide = false;
        // Counts how many leading characters of rest fit in space bytes. One unit of 0x100 or more
        // turns wide on, and every character of the piece then takes two bytes. With space 5 and
        // rest "ab" plus a CJK character, a and b fit narrow in 2 bytes, but the third would need
        // 3 × 2 = 6, so take is 2, wide stays false, and that character moves to the next record.
        const auto piece = [&](std::size_t space) {
            take = 0;
            wide = false;
            while (take < rest.size()) {
                const bool w = wide || rest[take] >= 0x100;
                if ((take + 1) * (w ? 2 : 1) > space) {
                    break;
                }
                wide = w;
                ++take;
            }
        };
        // Space for characters is whatever is left after the head, flag byte and counts.
        piece(room() - head.size() - 1 - counts.size());
        bodies.back() += head + static_cast<char>(flags | (wide ? 1 : 0)) + counts;
        appendCharacters(bodies.back(), rest.substr(0, take), wide);
        rest.remove_prefix(take);
        while (!rest.empty()) {
            bodies.emplace_back();
            // Each further piece opens a CONTINUE body with only a flag byte for its own width,
            // leaving recordBytes - 1 bytes for characters. A narrow piece may follow a wide one.
            piece(recordBytes - 1);
            bodies.back() += static_cast<char>(wide ? 1 : 0);
            appendCharacters(bodies.back(), rest.substr(0, take), wide);
            rest.remove_prefix(take);
        }
        // Four bytes per run, the run number and 0, written after all the characters; the phonetic
        // bytes follow them.
        for (unsigned r = 0; r < s.runs; ++r) {
            put(u16(r) + u16(0));
        }
        put(s.phonetic);
    }
    // The first body becomes the SST record and each later body a CONTINUE record.
    std::string out = record(0x00FC, bodies.front());
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        out += record(0x003C, bodies[i]);
    }
    return out;
}

std::string workbookStream(int version, const std::vector<std::string>& globals, const std::vector<Sheet>& sheets,
                           const std::string& sharedStrings)
{
    // Version 8 writes a 16-byte BOF body and other versions an 8-byte one; only the kind field
    // differs between the globals and the sheets.
    const auto bof = [version](unsigned kind) {
        return version == 8 ? record(0x0809, u16(0x0600) + u16(kind) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6))
                            : record(0x0809, u16(0x0500) + u16(kind) + u16(0x0DBB) + u16(0x07CC));
    };
    // The BOUNDSHEET records are appended to head later, once each sheet's offset is known.
    std::string head = bof(0x0005);
    for (const std::string& r : globals) {
        head += r;
    }
    std::vector<std::string> names;
    std::size_t boundSheets = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string name = "Sheet" + std::to_string(i + 1);
        // Version 8 names carry a length byte and a zero flag byte for 8-bit characters; version 5
        // names carry only the length byte.
        names.push_back(version == 8 ? std::string(1, static_cast<char>(name.size())) + '\0' + name
                                     : std::string(1, static_cast<char>(name.size())) + name);
        // Each BOUNDSHEET is a 4-byte record head, 6 fixed body bytes (the four-byte offset and
        // two single bytes) and the name. They are summed ahead of time so offsets can be known
        // before the records exist.
        boundSheets += 4 + 6 + names.back().size();
    }
    // Offset of the first sheet's BOF: everything that comes before it in the returned stream, the
    // 4 being the globals' empty EOF record. For version 8 with one sheet and no globals or
    // strings, that is 20 for the BOF, 18 for the BOUNDSHEET and 4 for the EOF, so 42.
    std::size_t at = head.size() + boundSheets + sharedStrings.size() + 4;
    std::string bodies;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Sheet kind 2 gets BOF kind 0x0020; any other value gets 0x0010.
        std::string sheet = bof(sheets[i].kind == 2 ? 0x0020 : 0x0010);
        for (const std::string& r : sheets[i].records) {
            sheet += r;
        }
        // An empty body makes the 4-byte EOF that closes each sheet.
        sheet += record(0x000A, {});
        head +=
            record(0x0085, u32(static_cast<std::uint32_t>(at)) + '\0' + static_cast<char>(sheets[i].kind) + names[i]);
        // Advances by this sheet's full size, BOF to EOF, so the next BOUNDSHEET points just past
        // it.
        at += sheet.size();
        bodies += sheet;
    }
    // This order must match the sum that started at: globals with their BOUNDSHEETs, the shared
    // strings, EOF, then the sheets.
    return head + sharedStrings + record(0x000A, {}) + bodies;
}

std::string compoundFile(const std::vector<std::pair<std::string, std::string>>& streams)
{
    // sectors holds the regular sectors in file order, and fat holds one next-sector link for each
    // of them.
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    // Appends data as zero-padded 512-byte sectors, each linked to the next, with the last ending
    // the chain, and returns the first sector. Empty data adds nothing and returns kEndOfChain.
    // 1,000 bytes take two sectors, the second padded with 24 zeros.
    const auto chain = [&](std::string_view data) -> std::uint32_t {
        if (data.empty()) {
            return kEndOfChain;
        }
        const auto first = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < data.size(); at += kSector) {
            std::string sector(data.substr(at, kSector));
            sector.resize(kSector, '\0');
            sectors.push_back(std::move(sector));
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = kEndOfChain;
        return first;
    };

    std::string mini;
    std::string miniFat;
    struct Entry {
        std::string name;
        std::uint32_t start;
        std::uint32_t size;
    };
    std::vector<Entry> entries;
    for (const auto& [name, data] : streams) {
        // Short streams are packed into the mini stream in 64-byte mini sectors, each with a mini
        // FAT entry linking to the next. A 100-byte stream takes two mini sectors, the second
        // padded with 28 zeros.
        if (data.size() < kMiniCutoff) {
            const auto first = static_cast<std::uint32_t>(mini.size() / kMiniSector);
            const std::size_t count = (data.size() + kMiniSector - 1) / kMiniSector;
            for (std::size_t i = 0; i < count; ++i) {
                miniFat += u32(i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1 : kEndOfChain);
            }
            std::string padded = data;
            padded.resize(count * kMiniSector, '\0');
            mini += padded;
            // An empty stream gets no mini sector and kEndOfChain as its start.
            entries.push_back({name, data.empty() ? kEndOfChain : first, static_cast<std::uint32_t>(data.size())});
        } else {
            // Streams of 4,096 bytes or more get their own chain of regular sectors.
            entries.push_back({name, chain(data), static_cast<std::uint32_t>(data.size())});
        }
    }
    // The mini stream itself is stored as a regular chain, whose start and length go into the root
    // entry; the mini FAT follows it as another chain.
    const std::uint32_t miniStart = chain(mini);
    const auto miniFatSectors = static_cast<std::uint32_t>((miniFat.size() + kSector - 1) / kSector);
    const std::uint32_t miniFatStart = miniFat.empty() ? kEndOfChain : chain(miniFat);

    // Each entry is 128 bytes: the name as 16-bit units padded to 64 bytes, its length, the type,
    // a fixed byte, then no left sibling, the right and child links, zeros up to byte 116, the
    // start sector and a 64-bit size. Names are widened byte by byte.
    const auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                          std::uint32_t start, std::uint32_t size) {
        std::string e;
        for (const char c : name) {
            e += u16(static_cast<unsigned char>(c));
        }
        e.resize(64, '\0');
        // Length in bytes including the 16-bit terminator: "Root Entry" has 10 characters and
        // gives 22, and empty entries give 0.
        e += u16(name.empty() ? 0 : static_cast<unsigned>(name.size() + 1) * 2);
        e += static_cast<char>(type);
        e += '\1';
        e += u32(0xFFFFFFFF) + u32(right) + u32(child);
        e.resize(116, '\0');
        e += u32(start) + u32(size) + u32(0);
        return e;
    };
    // The root is entry 0, of type 5, with the first stream (entry 1) as its child and the mini
    // stream as its data.
    std::string directory = entry("Root Entry", 5, 0xFFFFFFFF, entries.empty() ? 0xFFFFFFFF : 1, miniStart,
                                  static_cast<std::uint32_t>(mini.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Stream i is entry i + 1, so its right sibling is i + 2; with three streams the chain
        // runs 1, 2, 3 and ends there.
        const std::uint32_t right = i + 1 < entries.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
        directory += entry(entries[i].name, 2, right, 0xFFFFFFFF, entries[i].start, entries[i].size);
    }
    // Pads with empty entries up to whole sectors of four entries each, so one stream gives two
    // real entries and two empty ones.
    while (directory.size() % kSector != 0) {
        directory += entry("", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
    }
    const std::uint32_t directoryStart = chain(directory);

    // The FAT covers every sector, its own and the DIFAT's among them.
    std::size_t fatSectors = 1;
    std::size_t difatSectors = 0;
    // Grows the count until the FAT has an entry for each data sector and for the FAT and DIFAT
    // sectors, 128 entries per FAT sector. With 200 data sectors, one FAT sector needs (200 + 1 +
    // 127) / 128 = 2, and two need (202 + 127) / 128 = 2, so it stops at 2.
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        const std::size_t needed = (sectors.size() + fatSectors + difatSectors + 127) / 128;
        if (needed <= fatSectors) {
            break;
        }
        fatSectors = needed;
    }
    // FAT sectors come right after all data sectors, and DIFAT sectors after them, the same order
    // in which the return appends fatBytes and difat.
    const auto fatStart = static_cast<std::uint32_t>(sectors.size());
    const auto difatStart = static_cast<std::uint32_t>(fatStart + fatSectors);
    // Data sectors keep their links, FAT and DIFAT sectors get their markers, and the rest of the
    // last FAT sector is marked free.
    fat.resize(sectors.size(), kFree);
    fat.insert(fat.end(), fatSectors, kFatSector);
    fat.insert(fat.end(), difatSectors, kDifatSector);
    fat.resize(fatSectors * 128, kFree);
    std::string fatBytes;
    for (const std::uint32_t next : fat) {
        fatBytes += u32(next);
    }
    std::string difat;
    // Each DIFAT sector lists the next 127 FAT sectors past the header's 109, padded with kFree.
    for (std::size_t i = 109; i < fatSectors; i += 127) {
        std::string sector;
        for (std::size_t j = i; j < i + 127; ++j) {
            sector += u32(j < fatSectors ? fatStart + static_cast<std::uint32_t>(j) : kFree);
        }
        const std::size_t index = (i - 109) / 127;
        // The 128th entry links to the next DIFAT sector, or ends the chain in the last one.
        sector += u32(index + 1 < difatSectors ? difatStart + static_cast<std::uint32_t>(index) + 1 : kEndOfChain);
        difat += sector;
    }

    // The signature and a zero class id come first, then the minor version, major version 3, the
    // byte order mark 0xFFFE and the sector sizes as powers of two: 2^9 = 512 and 2^6 = 64.
    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    header += u16(0x003E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6);
    header.append(10, '\0');
    // FAT sector count, directory start, a zero field, then the cutoff.
    header += u32(static_cast<std::uint32_t>(fatSectors)) + u32(directoryStart) + u32(0) + u32(kMiniCutoff);
    header += u32(miniFatStart) + u32(miniFatSectors);
    header += u32(difatSectors > 0 ? difatStart : kEndOfChain) + u32(static_cast<std::uint32_t>(difatSectors));
    // The header holds the first 109 FAT sector numbers. With its 76 bytes of fields that makes
    // exactly 512 bytes, so sector n begins at file offset 512 × (n + 1).
    for (std::size_t i = 0; i < 109; ++i) {
        header += u32(i < fatSectors ? fatStart + static_cast<std::uint32_t>(i) : kFree);
    }

    std::string file = header;
    file.reserve(kSector * (1 + sectors.size() + fatSectors + difatSectors));
    for (const std::string& sector : sectors) {
        file += sector;
    }
    // Header, data sectors, FAT, DIFAT: this order gives the sectors the numbers that fatStart and
    // difatStart assumed.
    return file + fatBytes + difat;
}

} // namespace tarvel::testsupport::biff
