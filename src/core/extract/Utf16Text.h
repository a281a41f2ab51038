// A text file in UTF-16 (little- or big-endian), handed to the extractor as UTF-8: converted a
// block at a time as it is read, so that it costs what a text in UTF-8 costs.
#pragma once

#include "CellText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::core {

class Utf16Text : public CellText {
public:
    // The text in the file fd of size bytes (fd not taken over, to stay open while the text is
    // read; read with pread from offset from on, past a byte-order mark), its code units
    // big-endian or not. A code unit that pairs with none (a lone surrogate, an odd last
    // byte) gives U+FFFD.
    Utf16Text(int fd, std::uint64_t size, std::uint64_t from, bool bigEndian);

    // Fills buffer with up to capacity next bytes of the text in UTF-8; 0 at the end. Throws
    // WorkbookError when the file cannot be read.
    std::size_t read(char* buffer, std::size_t capacity) override;
    // How far the file has been read, and its size.
    std::uint64_t archivePosition() const override { return m_at; }
    std::uint64_t archiveSize() const override { return m_size; }
    // The text is read in blocks, each handed out: nothing to pace between.
    void setPace(std::function<void()> pace) override;

private:
    void convert(const unsigned char* bytes, std::size_t size);
    void appendCodePoint(char32_t c);

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_at;
    bool m_bigEndian;
    char16_t m_high = 0; // a high surrogate waiting for its low half
    std::string m_block;
    std::string m_out; // converted text not handed out yet, from m_outAt on
    std::size_t m_outAt = 0;
};

} // namespace tarvel::core
