// mount(2) and setrlimit(2) straight, undone in the destructors.
#include "FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tarvel::testsupport {

// Without CAP_SYS_ADMIN the mount fails, m_why keeps the strerror text and m_mounted stays false,
// so the destructor only removes the folder.
FullFileSystem::FullFileSystem(const QString& folder)
    : m_folder(QFile::encodeName(folder).toStdString())
{
    QDir().mkpath(folder);
    if (::mount("tarvel-test", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        m_why = "cannot mount a tmpfs on " + m_folder + ": " + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

FullFileSystem::~FullFileSystem()
{
    // MNT_DETACH unmounts lazily, even while files such as "filler" are still open; rmdir then
    // removes the folder only when it is empty.
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ::rmdir(m_folder.c_str());
}

void FullFileSystem::fill() const
{
    const std::string filler = m_folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string block(4096, 'f');
    // Whole 4096-byte blocks until write returns 0 or -1 (ENOSPC on a full tmpfs).
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // What is left of a block.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &m_before);
    // The hard limit is kept as it was, since only the soft limit is lowered; m_before lets the
    // destructor restore both.
    const rlimit limited{bytes, m_before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // The old action is saved in m_signal for the destructor to put back.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &m_signal);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_before);
    ::sigaction(SIGXFSZ, &m_signal, nullptr);
}

} // namespace tarvel::testsupport
