// The inputs of a batch run: files named on the command line ("-" for standard input), all
// opened before anything is written, read in blocks cut into chunks of whole lines, or
// streamed to the extractor.
#pragma once

#include "core/extract/CellText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::tools::lookup {

class InputFiles {
public:
    // Opens every input; no names means standard input. With files told by their bytes
    // (core/extract/FileText.h), a regular file that is a workbook, a document or a text in
    // UTF-16 is opened as one, to hand out its cells', paragraphs' or characters' texts. Throws
    // ToolFailure (I/O) naming the first one that cannot be opened, or that is refused: a
    // workbook or document that cannot be read, any other file holding a NUL byte in its
    // first 64 KiB. Read as lines, a regular file is refused as well when it is anything but a
    // text whose lines are its bytes: a workbook, a document, UTF-16 or a refused file.
    explicit InputFiles(const std::vector<std::string>& names, bool toldByBytes = false);
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    // The sum of the regular files' sizes; 0 when an input's size is not known in advance.
    std::uint64_t knownSize() const { return m_knownSize; }

    // The longest line handed on; a longer one holds no number worth the memory.
    static constexpr std::size_t kMaxLineBytes = 4096;

    // A line ends at LF, CR LF or CR; the last line of a file needs no end. A line longer than
    // kMaxLineBytes (its end not counted) is skipped, never held whole: nextChunk counts in
    // longLines() those it cuts out while reading, the reader of a chunk (LookupRun::
    // lookupLines) those inside it.

    // The room a chunk needs: a block read and the unfinished line carried before it.
    static constexpr std::size_t kBlock = std::size_t{256} * 1024;
    static constexpr std::size_t kChunkCapacity = kBlock + kMaxLineBytes + 1;

    // Whole lines of one input, cut from what was read: the lines of every chunk in order are
    // the lines of the inputs. A chunk ends after a line end (never between the CR and LF of
    // one), or at the end of its input.
    struct Chunk {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::uint64_t bytesRead = 0; // of all inputs, when the chunk was cut
    };
    // Reads the next chunk into buffer (kChunkCapacity bytes); false after the last input.
    // One caller at a time. Throws ToolFailure (I/O) when a read fails.
    bool nextChunk(char* buffer, Chunk& chunk);
    // Lines nextChunk skipped for their length while it cut.
    std::uint64_t longLines() const { return m_longLines; }

    // Fills a buffer of the given capacity with an input's next bytes; 0 at its end. Throws
    // ToolFailure (I/O) when a read fails.
    using Reader = std::function<std::size_t(char* buffer, std::size_t capacity)>;
    // How far an input has been read at a position of its text: that position, or for a
    // workbook where its reading stands in the archive.
    using Position = std::function<std::uint64_t(std::int64_t textPosition)>;
    // Hands every input to scan in order, with a reader of its bytes as they arrive (a pipe
    // is not waited for to its end; a workbook's cells' texts, a line each), how far it has
    // been read, and the bytes of the inputs before it. A workbook or document refused as it
    // is read (a part that unpacks past its bound, too many cells, a document type
    // declaration) throws ToolFailure (I/O) naming it.
    void forEachStream(const std::function<void(const Reader&, const Position&, std::uint64_t before)>& scan);

private:
    struct Input {
        std::string name;
        int fd = -1;
        bool regular = false;
        std::uint64_t size = 0;
        std::unique_ptr<core::CellText> text; // the texts of a file told by its bytes
    };
    std::vector<Input> m_inputs;
    std::uint64_t m_knownSize = 0;
    std::uint64_t m_longLines = 0;

    // Where nextChunk stands: the input being read, the start of a line not ended yet (with a
    // CR at its end when the block ended there), and a line too long being skipped.
    std::size_t m_current = 0;
    std::string m_carried;
    bool m_skipping = false;
    bool m_afterCr = false; // the last block ended with a CR: an LF first belongs to it
    std::uint64_t m_bytesRead = 0;
};

} // namespace tarvel::tools::lookup
