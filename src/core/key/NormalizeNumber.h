// The lookup key of one input line: empty, or at least 11 bytes beginning with "1". The
// window's input list and tarvel-lookup make it with the same functions: the list through
// NormalizeNumber, the tool over the line's own bytes through the inline steps below, which
// NormalizeNumber is written with.
#pragma once

#include "WrittenForms.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvel::core {

// Whether byte c ends a key: a control character other than tab, 0x00-0x08, 0x0B, 0x0C,
// 0x0E-0x1F or 0x7F. No GBK or UTF-8 character holds such a byte. A tab stays, as it always has
// (a row pasted from a spreadsheet), and so does a carriage return, which never reaches a key:
// it ends the line in the input list and in tarvel-lookup alike.
inline bool endsKey(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

// The bytes of text before the first one that ends a key.
inline std::size_t keyLength(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && !endsKey(text[n])) {
        ++n;
    }
    return n;
}

// Where a line's key begins: at its first "1" (a country code, a plus sign, blanks before it
// are dropped), keeping at least the last byte. line holds at least one byte. No byte of a GBK
// or UTF-8 character is a "1", so the place is the same in either encoding.
inline std::size_t keyStart(std::string_view line)
{
    if (line[0] == '1') {
        return 0;
    }
    const void* one = std::memchr(line.data(), '1', line.size() - 1);
    return one != nullptr ? static_cast<std::size_t>(static_cast<const char*>(one) - line.data()) : line.size() - 1;
}

// The key of a line whose key begins at from (keyStart), before it is padded: the bytes up to
// one that ends a key; a number written in groups there, "1XY S DDDD S DDDD" or "(1XY) DDDD
// DDDD" (WrittenForms.h), is its 11 digits followed by the rest of the key, written to grouped
// and viewed there. Empty when fewer than 3 bytes are left: the line gives no key.
inline std::string_view keyAt(std::string_view line, std::size_t from, std::string& grouped)
{
    // The key ends before a control character: what follows one (a terminal's colour codes, the
    // rest of a binary record) is no part of a number and must not reach a row.
    const std::string_view key(line.data() + from, keyLength(line.substr(from)));
    // A number written in groups would otherwise be a key whose prefix is no number; only a key
    // whose fourth byte is a separator or a closing bracket is looked at again.
    if (key.size() >= written::kGroupedBytes && (written::isSeparator(key[3]) || key[3] == ')') &&
        written::groupedKey(line.substr(0, from + key.size()), from, grouped)) {
        return grouped;
    }
    return key.size() < 3 ? std::string_view() : key;
}

// The key of a line before it is padded (see keyAt); empty when the line gives none.
inline std::string_view lineKey(std::string_view line, std::string& grouped)
{
    if (line.size() < 3) {
        return {};
    }
    return keyAt(line, keyStart(line), grouped);
}

// The bytes a key is padded to with zeros: 11, or its own length when longer.
inline std::size_t paddedLength(std::string_view key)
{
    return key.size() < 11 ? 11 : key.size();
}

// Whether the 11 bytes at p are all digits, eight at a time.
inline bool elevenDigits(const char* p)
{
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::uint64_t first;
    std::uint64_t last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + 3, 8);
    // Exact: below the lowest byte that is no digit nothing borrows or carries, and that byte
    // sets its high bit in one of the three terms.
    const auto notDigits = [](std::uint64_t w) {
        return (w | (w - 0x3030303030303030ull) | (w + 0x4646464646464646ull)) & kHighs;
    };
    return (notDigits(first) | notDigits(last)) == 0;
}

// Whether the 11 bytes at p are a number alone, "1" and ten digits: the usual line, whose key
// is the line itself (no padding, nothing for the field rule to change).
inline bool isPlainNumber(const char* p)
{
    return p[0] == '1' && elevenDigits(p);
}

// The 7 bytes at p read as digits, unchecked: the prefix of a key known to begin with 7
// digits. Other bytes give some number, which is fine for a guess.
inline std::uint32_t sevenDigits(const char* p)
{
    // Written out: the hot loop of tarvel-lookup reads two prefixes a line.
    const auto digit = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]) - '0'); };
    return (((((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3)) * 10 + digit(4)) * 10 + digit(5)) * 10 +
           digit(6);
}

// The prefix of a key as a number: its first 7 bytes, the bytes past the end of a shorter key
// taken as the zeros it is padded with; -1 when one of them is not a digit (such a key gives
// no row). The prefix table is asked with this number.
inline std::int32_t keyPrefix(std::string_view key)
{
    std::uint32_t prefix = 0;
    bool digits = true;
    if (key.size() >= 7) {
        for (std::size_t i = 0; i < 7; ++i) {
            const unsigned digit = static_cast<unsigned char>(key[i]) - unsigned{'0'};
            digits &= digit <= 9;
            prefix = prefix * 10 + digit;
        }
    } else {
        for (std::size_t i = 0; i < 7; ++i) {
            const unsigned digit = i < key.size() ? static_cast<unsigned char>(key[i]) - unsigned{'0'} : 0;
            digits &= digit <= 9;
            prefix = prefix * 10 + digit;
        }
    }
    return digits ? static_cast<std::int32_t>(prefix) : -1;
}

// The line from its first "1" (empty when fewer than 3 bytes are left) up to a byte that ends
// a key, padded with zeros to 11 bytes; a number written in groups there is its 11 digits, and
// what follows it stays behind them.
// Lengths count bytes of the GBK text.
std::string NormalizeNumber(const std::string& line);

// The first 7 bytes of a key: the unit of the prefix table.
std::string prefixOf(const std::string& key);

} // namespace tarvel::core
