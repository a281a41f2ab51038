// open(2) with O_NOFOLLOW and mode 0600; write(2) and fclose(3) checked so that a full disk is
// reported by the call that met it.
#include "PrivateFile.h"

#include "FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvel::platform {
namespace {

[[noreturn]] void failWith(int error)
{
    throw std::system_error(error, std::generic_category());
}

} // namespace

PrivateFile::PrivateFile(const std::string& path, Existing existing)
{
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    if (existing == Existing::Replace) {
        ::unlink(path.c_str());
    } else if (existing == Existing::Fail) {
        // O_EXCL: the name is taken in one step, so no other process can own the same file.
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    }
    m_fd = ::open(path.c_str(), flags, 0600);
    if (m_fd < 0) {
        failWith(errno);
    }
}

int PrivateFile::openRegular(const std::string& path, int flags)
{
    // O_NONBLOCK makes a FIFO without a reader fail at once (ENXIO) instead of hanging the
    // caller; one with a reader, or a device, is caught by the check that follows.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        failWith(errno);
    }
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = ENXIO;
    } else {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        failWith(error);
    }
    return fd;
}

PrivateFile::~PrivateFile()
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void PrivateFile::write(std::string_view bytes)
{
    if (const int error = writeAll(m_fd, bytes)) {
        failWith(error);
    }
}

std::FILE* PrivateFile::stream()
{
    if (m_stream == nullptr) {
        m_stream = ::fdopen(m_fd, "wb");
        if (m_stream == nullptr) {
            failWith(errno);
        }
    }
    return m_stream;
}

void PrivateFile::close()
{
    std::FILE* stream = m_stream;
    const int fd = m_fd;
    m_stream = nullptr;
    m_fd = -1;
    if (stream != nullptr ? std::fclose(stream) != 0 : fd >= 0 && ::close(fd) != 0) {
        failWith(errno);
    }
}

} // namespace tarvel::platform
