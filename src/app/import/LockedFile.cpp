// Opening the scratch file under flock(): advisory locks, so the writer and every reader take one.
// The name is opened as PrivateFile opens a regular file: no link followed, no wait on a FIFO.
#include "LockedFile.h"

#include "platform/files/PrivateFile.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <system_error>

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
    if (error == ELOOP) {
        return "The name is a symbolic link.";
    }
    if (error == ENXIO) {
        return "The name is not a regular file.";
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
    int fd = -1;
    try {
        // Not O_TRUNC: the text of a scan still running must survive until the lock is ours.
        fd = platform::PrivateFile::openRegular(path, O_WRONLY | O_CREAT);
    } catch (const std::system_error& error) {
        fail("Cannot create file", path, error.code().value());
    }
    // The file holds whatever was on the clipboard: only its user may read it, also when an
    // older version left it readable to others.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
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
    int fd = -1;
    try {
        fd = platform::PrivateFile::openRegular(path, O_RDONLY);
    } catch (const std::system_error&) {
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
