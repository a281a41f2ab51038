// The file step of the writers, over AtomicFile: the name the user chose changes only when the
// new file is whole on the disk. The reader works on the descriptor, so the size it checks is
// the size of the file it reads.
#include "FileBytes.h"

#include "AtomicFile.h"
#include "PrivateFile.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvel::platform {
namespace {

// The system's words for error, in the desktop's language as the C library gives them.
QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::string saveFailure(const char* lead, const QString& path, const QString& reason)
{
    return gbk::fromUtf8(lead) + gbk::fromUtf8(" \"") + gbk::fromUnicode(path) + "\": " + gbk::fromUnicode(reason);
}

void saveFile(const QString& path, const char* lead, const std::function<void(AtomicFile& file)>& fill)
{
    // A link to a file stays a link: the file it leads to is the one replaced, as a file
    // written in place would have been.
    const QFileInfo chosen(path);
    const QString target = chosen.isSymLink() && chosen.isFile() ? chosen.canonicalFilePath() : path;
    const std::string name = QFile::encodeName(target).toStdString();
    // Renamed over, a device or a FIFO would be replaced, not written; a folder cannot be.
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw Error(
            saveFailure(lead, path, S_ISDIR(info.st_mode) ? reasonOf(EISDIR) : QString::fromUtf8("不是普通文件")));
    }
    AtomicFile::Options options;
    options.access = AtomicFile::Access::LikeReplaced;
    options.unnamed = true;
    try {
        AtomicFile file(name, options);
        fill(file);
        file.commit();
    } catch (const std::system_error& error) {
        throw Error(saveFailure(lead, path, reasonOf(error.code().value())));
    }
}

void writeFileBytes(const QString& path, std::string_view bytes)
{
    saveFile(path, "无法写入文件", [bytes](AtomicFile& file) { file.write(bytes); });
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
