// Read with pread in blocks of 64 KiB (an even number of bytes, so a code unit never spans two
// blocks but at the file's odd end); a surrogate pair may span two blocks.
#include "Utf16Text.h"

#include "WorkbookError.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tarvel::core {
namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr char32_t kReplacement = 0xFFFD;

bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

Utf16Text::Utf16Text(int fd, std::uint64_t size, std::uint64_t from, bool bigEndian)
    : m_fd(fd)
    , m_size(size)
    , m_at(from)
    , m_bigEndian(bigEndian)
    , m_block(kBlock, '\0')
{
}

void Utf16Text::setPace(std::function<void()>) {}

std::size_t Utf16Text::read(char* buffer, std::size_t capacity)
{
    while (m_outAt == m_out.size()) {
        m_out.clear();
        m_outAt = 0;
        if (m_at >= m_size) {
            if (m_high != 0) {
                m_high = 0;
                appendCodePoint(kReplacement);
                continue;
            }
            return 0;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, m_size - m_at));
        ssize_t got = 0;
        do {
            got = ::pread(m_fd, m_block.data(), want, static_cast<off_t>(m_at));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            throw WorkbookError(QString::fromLocal8Bit(std::strerror(errno)).toStdString());
        }
        if (got == 0) {
            // The file ended before its size said: what was read is all there is.
            m_size = m_at;
            continue;
        }
        auto used = static_cast<std::size_t>(got);
        if (used % 2 == 1 && m_at + used < m_size) {
            // Half a code unit read short of the file's end: read again with the next block.
            --used;
        }
        m_at += used;
        convert(reinterpret_cast<const unsigned char*>(m_block.data()), used);
    }
    const std::size_t n = std::min(capacity, m_out.size() - m_outAt);
    std::memcpy(buffer, m_out.data() + m_outAt, n);
    m_outAt += n;
    return n;
}

void Utf16Text::convert(const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const auto unit =
            static_cast<char16_t>(m_bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8));
        if (m_high != 0) {
            const char16_t high = m_high;
            m_high = 0;
            if (isLow(unit)) {
                appendCodePoint(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            appendCodePoint(kReplacement);
        }
        if (isHigh(unit)) {
            m_high = unit;
        } else {
            appendCodePoint(isLow(unit) ? kReplacement : unit);
        }
    }
    if (i < size) {
        // An odd byte at the file's end: half a code unit.
        appendCodePoint(kReplacement);
    }
}

void Utf16Text::appendCodePoint(char32_t c)
{
    if (c < 0x80) {
        m_out += static_cast<char>(c);
    } else if (c < 0x800) {
        m_out += static_cast<char>(0xC0 | (c >> 6));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        m_out += static_cast<char>(0xE0 | (c >> 12));
        m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        m_out += static_cast<char>(0xF0 | (c >> 18));
        m_out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tarvel::core
