// Writing with write(2) so that a full disk or a closed pipe is seen at the call that hit it.
#include "OutputSink.h"

#include "tools/ToolFailure.h"

#include "tools/ExitStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvel::tools::lookup {

OutputSink::OutputSink(const std::string& path)
{
    m_buffer.reserve(kFlushAt + 4096);
    if (path == "-") {
        m_name = "standard output";
        m_fd = STDOUT_FILENO;
        return;
    }
    m_name = path;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe is written in place: it cannot be replaced by a rename.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            throw ToolFailure(tools::kExitIo, systemReason(path, errno));
        }
        m_ownsFd = true;
        return;
    }
    std::vector<char> pattern(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        throw ToolFailure(tools::kExitIo, systemReason(path, errno));
    }
    m_ownsFd = true;
    m_temporary = pattern.data();
    m_target = path;
    // The new file gets the old one's permissions, or the usual ones for a new file.
    mode_t mode = 0666;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(m_fd, mode);
}

OutputSink::~OutputSink()
{
    if (m_ownsFd && m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
    }
}

void OutputSink::flush()
{
    const char* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_buffer.clear();
}

void OutputSink::finish()
{
    flush();
    if (!m_ownsFd) {
        return;
    }
    // A file system may only report a full disk when the data reaches it.
    if (!m_temporary.empty() && ::fsync(m_fd) != 0 && errno != EINVAL) {
        throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
    }
    if (!m_temporary.empty()) {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
        }
        m_temporary.clear();
    }
}

} // namespace tarvel::tools::lookup
