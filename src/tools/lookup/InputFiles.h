// The inputs of a batch run: files named on the command line ("-" for standard input), all
// opened before anything is written, read in large blocks and cut into lines of bounded
// length, or streamed to the extractor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::tools::lookup {

class InputFiles {
public:
    // Opens every input; no names means standard input. Throws ToolFailure (I/O) naming the
    // first one that cannot be opened.
    explicit InputFiles(const std::vector<std::string>& names);
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    // The sum of the regular files' sizes; 0 when an input's size is not known in advance.
    std::uint64_t knownSize() const { return m_knownSize; }

    // The longest line handed on; a longer one holds no number worth the memory.
    static constexpr std::size_t kMaxLineBytes = 4096;

    // Calls onLine for every line of every input in order. A line ends at LF, CR LF or CR;
    // the last line of a file needs no end. A line longer than kMaxLineBytes (its end not
    // counted) is skipped as it is read, never held whole, and counted in longLines().
    // onProgress gets the bytes read so far now and then. Throws ToolFailure (I/O) when a
    // read fails.
    void forEachLine(const std::function<void(std::string_view)>& onLine,
                     const std::function<void(std::uint64_t)>& onProgress);
    // Lines forEachLine skipped for their length.
    std::uint64_t longLines() const { return m_longLines; }

    // Fills a buffer of the given capacity with an input's next bytes; 0 at its end. Throws
    // ToolFailure (I/O) when a read fails.
    using Reader = std::function<std::size_t(char* buffer, std::size_t capacity)>;
    // Hands every input to scan in order, with a reader of its bytes as they arrive (a pipe
    // is not waited for to its end) and the bytes of the inputs before it.
    void forEachStream(const std::function<void(const Reader&, std::uint64_t before)>& scan);

private:
    struct Input {
        std::string name;
        int fd = -1;
        bool regular = false;
        std::uint64_t size = 0;
    };
    std::vector<Input> m_inputs;
    std::uint64_t m_knownSize = 0;
    std::uint64_t m_longLines = 0;
};

} // namespace tarvel::tools::lookup
