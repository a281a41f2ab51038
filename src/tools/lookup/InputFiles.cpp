// Reading with read(2) in 1 MiB blocks; a line that spans two blocks is carried over.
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    std::uint64_t total = 0;
    for (const Input& input : m_inputs) {
        carried.clear();
        // A CR at the end of one block may be the first half of a CR LF in the next.
        bool afterCr = false;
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
                if (carried.empty()) {
                    onLine(std::string_view(start, static_cast<std::size_t>(p - start)));
                } else {
                    carried.append(start, p);
                    onLine(carried);
                    carried.clear();
                }
                if (*p == '\r') {
                    if (p + 1 < end && p[1] == '\n') {
                        ++p;
                    } else if (p + 1 == end) {
                        afterCr = true;
                    }
                }
                start = p + 1;
            }
            carried.append(start, end);
            onProgress(total);
        }
        if (!carried.empty()) {
            onLine(carried);
        }
    }
}

void InputFiles::forEachFile(const std::function<void(std::FILE*, std::int64_t, std::uint64_t)>& scan)
{
    std::uint64_t before = 0;
    for (Input& input : m_inputs) {
        std::unique_ptr<std::FILE, FileCloser> file;
        std::uint64_t size = 0;
        if (input.regular) {
            const int fd = ::dup(input.fd);
            file.reset(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
            if (!file) {
                throw ToolFailure(tools::kExitIo, systemReason(input.name, errno));
            }
            size = input.size;
        } else {
            // A pipe's length is known only at its end: take it whole into a temporary file.
            file.reset(std::tmpfile());
            if (!file) {
                throw ToolFailure(tools::kExitIo, systemReason("temporary file", errno));
            }
            std::unique_ptr<char[]> block(new char[kBlock]);
            for (std::size_t got; (got = readSome(input.fd, block.get(), kBlock, input.name)) > 0;) {
                if (std::fwrite(block.get(), 1, got, file.get()) != got) {
                    throw ToolFailure(tools::kExitIo, systemReason("temporary file", errno));
                }
                size += got;
            }
            if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
                throw ToolFailure(tools::kExitIo, systemReason("temporary file", errno));
            }
        }
        scan(file.get(), static_cast<std::int64_t>(size), before);
        if (std::ferror(file.get())) {
            throw ToolFailure(tools::kExitIo, systemReason(input.name, EIO));
        }
        before += size;
    }
}

} // namespace tarvel::tools::lookup
