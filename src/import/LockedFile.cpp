// Opening the scratch file under flock(): advisory locks, so the writer and every reader take one.
#include "LockedFile.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::import {
namespace {

// Messages are GBK; the path is spelt as the system spells it.
std::string messagePath(const std::string& path)
{
    return platform::gbk::fromUnicode(QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string reasonText(int error)
{
    if (error == EWOULDBLOCK) {
        return "The file is in use.";
    }
    return platform::gbk::fromUnicode(QString::fromLocal8Bit(std::strerror(error)));
}

[[noreturn]] void fail(const char* what, const std::string& path, int error)
{
    throw platform::Error(std::string(what) + " \"" + messagePath(path) + "\". " + reasonText(error));
}

} // namespace

LockedFile::LockedFile(std::unique_ptr<std::FILE, Closer> file, std::string path)
    : m_file(std::move(file))
    , m_path(std::move(path))
{
}

LockedFile LockedFile::createExclusive(const std::string& path)
{
    // Not O_TRUNC: the text of a scan still running must survive until the lock is ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail("Cannot create file", path, errno);
    }
    struct stat info {};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &info) != 0 ||
        (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        fail("Cannot create file", path, error);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        fail("Cannot create file", path, error);
    }
    return LockedFile(std::unique_ptr<std::FILE, Closer>(file), path);
}

LockedFile LockedFile::openShared(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return LockedFile(nullptr, path);
    }
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return LockedFile(nullptr, path);
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return LockedFile(nullptr, path);
    }
    return LockedFile(std::unique_ptr<std::FILE, Closer>(file), path);
}

void LockedFile::write(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    // A text that did not reach the disk whole would silently lose numbers: say so instead.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size() || std::fflush(m_file.get()) != 0) {
        fail("Cannot write file", m_path, errno);
    }
}

void LockedFile::close()
{
    m_file.reset();
}

} // namespace tarvel::import
