// The inputs of a batch run: files named on the command line ("-" for standard input), all
// opened before anything is written, read in large blocks and cut into lines.
#pragma once

#include <cstdint>
#include <cstdio>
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

    // Calls onLine for every line of every input in order. A line ends at LF, CR LF or CR;
    // the last line of a file needs no end. onProgress gets the bytes read so far now and
    // then. Throws ToolFailure (I/O) when a read fails.
    void forEachLine(const std::function<void(std::string_view)>& onLine,
                     const std::function<void(std::uint64_t)>& onProgress);

    // Hands every input to scan as a file with a known size, in order; an input whose size
    // is not known (a pipe) is copied to a temporary file first.
    void forEachFile(const std::function<void(std::FILE*, std::int64_t, std::uint64_t)>& scan);

private:
    struct Input {
        std::string name;
        int fd = -1;
        bool regular = false;
        std::uint64_t size = 0;
    };
    std::vector<Input> m_inputs;
    std::uint64_t m_knownSize = 0;
};

} // namespace tarvel::tools::lookup
