// The file step of the writers, over QFile: created or truncated only once the bytes are
// ready, so a failed build never touches an existing file. The reader works on the descriptor,
// so the size it checks is the size of the file it reads.
#include "FileBytes.h"

#include "PrivateFile.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvel::platform {
namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw platform::Error(platform::gbk::fromUtf8("无法写入文件 \"") + platform::gbk::fromUnicode(path) +
                          "\": " + platform::gbk::fromUnicode(reason));
}

} // namespace

void writeFileBytes(const QString& path, std::string_view bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(path, file.errorString());
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.flush()) {
        fail(path, file.errorString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        fail(path, file.errorString());
    }
}

std::string readFileUpTo(const std::string& path, std::size_t limit)
{
    const int fd = PrivateFile::openRegular(path, O_RDONLY);
    const struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    const auto fail = [](int error) { throw std::system_error(error, std::generic_category()); };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        fail(errno);
    }
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (size > limit) {
        fail(EFBIG);
    }
    // One byte more than the file holds: the read that finds the end needs no second buffer.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) {
                fail(EFBIG);
            }
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) {
        fail(EFBIG);
    }
    bytes.resize(got);
    return bytes;
}

int writeAll(int fd, std::string_view bytes) noexcept
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void removeFile(const std::string& path) noexcept
{
    ::unlink(path.c_str());
}

} // namespace tarvel::platform
