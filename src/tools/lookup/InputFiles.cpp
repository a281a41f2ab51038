// Reading with read(2) in 1 MiB blocks; a line that spans two blocks is carried over, up to the
// longest line handed on.
#include "InputFiles.h"

#include "tools/ToolFailure.h"

#include "tools/ExitStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::tools::lookup {
namespace {

constexpr std::size_t kBlock = 1 << 20;

// Reads up to size bytes; 0 at the end. Throws on a read error.
std::size_t readSome(int fd, char* into, std::size_t size, const std::string& name)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw ToolFailure(tools::kExitIo, systemReason(name, errno));
        }
    }
}

} // namespace

InputFiles::InputFiles(const std::vector<std::string>& names)
{
    std::vector<std::string> all = names.empty() ? std::vector<std::string>{"-"} : names;
    bool sizesKnown = true;
    for (const std::string& name : all) {
        Input input;
        if (name == "-") {
            input.name = "standard input";
            input.fd = ::dup(STDIN_FILENO);
        } else {
            input.name = name;
            input.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (input.fd < 0) {
            const int error = errno;
            for (const Input& opened : m_inputs) {
                ::close(opened.fd);
            }
            throw ToolFailure(tools::kExitIo, systemReason(input.name, error));
        }
        struct stat info {};
        if (::fstat(input.fd, &info) == 0 && S_ISREG(info.st_mode)) {
            input.regular = true;
            input.size = static_cast<std::uint64_t>(info.st_size);
            m_knownSize += input.size;
        } else {
            sizesKnown = false;
        }
        m_inputs.push_back(std::move(input));
    }
    if (!sizesKnown) {
        m_knownSize = 0;
    }
}

InputFiles::~InputFiles()
{
    for (const Input& input : m_inputs) {
        ::close(input.fd);
    }
}

void InputFiles::forEachLine(const std::function<void(std::string_view)>& onLine,
                             const std::function<void(std::uint64_t)>& onProgress)
{
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::string carried;
    carried.reserve(kMaxLineBytes);
    std::uint64_t total = 0;
    for (const Input& input : m_inputs) {
        carried.clear();
        // A CR at the end of one block may be the first half of a CR LF in the next.
        bool afterCr = false;
        // Inside a line already too long: its bytes are dropped until its end.
        bool skipping = false;
        for (;;) {
            const std::size_t got = readSome(input.fd, block.get(), kBlock, input.name);
            if (got == 0) {
                break;
            }
            total += got;
            const char* data = block.get();
            const char* end = data + got;
            const char* start = data;
            if (afterCr && *start == '\n') {
                ++start;
            }
            afterCr = false;
            for (const char* p = start; p < end; ++p) {
                if (*p != '\n' && *p != '\r') {
                    continue;
                }
                const std::size_t length = carried.size() + static_cast<std::size_t>(p - start);
                if (skipping || length > kMaxLineBytes) {
                    ++m_longLines;
                    skipping = false;
                } else if (carried.empty()) {
                    onLine(std::string_view(start, static_cast<std::size_t>(p - start)));
                } else {
                    carried.append(start, p);
                    onLine(carried);
                }
                carried.clear();
                if (*p == '\r') {
                    if (p + 1 < end && p[1] == '\n') {
                        ++p;
                    } else if (p + 1 == end) {
                        afterCr = true;
                    }
                }
                start = p + 1;
            }
            if (!skipping) {
                if (carried.size() + static_cast<std::size_t>(end - start) > kMaxLineBytes) {
                    skipping = true;
                    carried.clear();
                } else {
                    carried.append(start, end);
                }
            }
            onProgress(total);
        }
        if (skipping) {
            ++m_longLines;
        } else if (!carried.empty()) {
            onLine(carried);
        }
    }
}

void InputFiles::forEachStream(const std::function<void(const Reader&, std::uint64_t before)>& scan)
{
    std::uint64_t before = 0;
    for (const Input& input : m_inputs) {
        std::uint64_t read = 0;
        const Reader reader = [&](char* buffer, std::size_t capacity) {
            const std::size_t got = readSome(input.fd, buffer, capacity, input.name);
            read += got;
            return got;
        };
        scan(reader, before);
        before += read;
    }
}

} // namespace tarvel::tools::lookup
