// The temporary is made with O_CREAT | O_EXCL | O_NOFOLLOW under a random name, as mkostemp
// makes one, but inside a folder descriptor as well as by path, or without a name (O_TMPFILE)
// and linked to one through /proc when it is whole; rename(2) or link(2) puts it in place.
#include "AtomicFile.h"

#include "FileBytes.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <system_error>

namespace tarvel::platform {
namespace {

// Names tried while others are taken.
constexpr int kNameAttempts = 100;
// Temporaries made again when another program's sweep removed one before its lock was taken.
constexpr int kSweptAttempts = 8;
constexpr std::string_view kRandomPart = "XXXXXX";
constexpr std::string_view kDefaultSuffix = ".XXXXXX";

[[noreturn]] void failWith(int error)
{
    throw std::system_error(error, std::generic_category());
}

// pattern with its random part filled.
std::string randomName(std::string pattern, std::size_t at)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
    for (std::size_t i = 0; i < kRandomPart.size(); ++i) {
        pattern[at + i] = kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return pattern;
}

// Whether fd is the file name names in folder (a link not followed).
bool isNamed(int fd, int folder, const std::string& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The mode a file replacing name gets: that file's (a link followed), or what a new file gets.
mode_t modeLikeReplaced(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, 0) == 0) {
        return info.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The longest name the folder that holds name takes (name's own folder, inside folder).
std::size_t longestName(const std::string& name, int folder)
{
    const std::size_t slash = name.rfind('/');
    long longest = -1;
    if (slash != std::string::npos) {
        const std::string path = slash == 0 ? std::string("/") : name.substr(0, slash);
        const int opened = ::openat(folder, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened >= 0) {
            longest = ::fpathconf(opened, _PC_NAME_MAX);
            ::close(opened);
        }
    } else {
        longest = folder == AT_FDCWD ? ::pathconf(".", _PC_NAME_MAX) : ::fpathconf(folder, _PC_NAME_MAX);
    }
    return longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{NAME_MAX};
}

// The file's name followed by ".XXXXXX"; where that would be longer than the folder takes,
// the name's stem is cut (never inside a UTF-8 character) so that it fits: a name as long as
// the file system allows is still one the user may choose.
std::string defaultPattern(const std::string& name, int folder)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t longest = longestName(name, folder);
    const std::size_t own = name.size() - start;
    if (own + kDefaultSuffix.size() <= longest || longest <= kDefaultSuffix.size()) {
        return name + std::string(kDefaultSuffix);
    }
    std::size_t keep = longest - kDefaultSuffix.size();
    while (keep > 1 && (static_cast<unsigned char>(name[start + keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return name.substr(0, start + keep) + std::string(kDefaultSuffix);
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether name is pattern with any six bytes for its random part.
bool fitsPattern(std::string_view name, std::string_view pattern)
{
    const std::size_t at = pattern.rfind(kRandomPart);
    if (at == std::string_view::npos || name.size() != pattern.size()) {
        return false;
    }
    const std::size_t after = at + kRandomPart.size();
    return name.substr(0, at) == pattern.substr(0, at) && name.substr(after) == pattern.substr(after);
}

} // namespace

AtomicFile::AtomicFile(std::string name, Options options, int folder)
    : m_name(std::move(name))
    , m_options(std::move(options))
    , m_folder(folder)
{
    m_pattern = m_options.temporary.empty() ? defaultPattern(m_name, m_folder) : m_options.temporary;
    const std::size_t at = m_pattern.rfind(kRandomPart);
    if (at == std::string::npos) {
        failWith(EINVAL);
    }
    const mode_t mode = m_options.access == Access::LikeReplaced ? modeLikeReplaced(m_folder, m_name) : mode_t{0600};
    if (!(m_options.unnamed && !m_options.lock && createUnnamed(m_pattern))) {
        createNamed(m_pattern, at);
    }
    if (m_options.access == Access::LikeReplaced) {
        ::fchmod(m_fd, mode);
    }
}

bool AtomicFile::createUnnamed(const std::string& pattern)
{
    const std::size_t slash = pattern.rfind('/');
    const std::string path = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    const int fd = ::openat(m_folder, path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without O_TMPFILE, or a folder that is not there: the named temporary
        // says which.
        return false;
    }
    // Without /proc the file could never be given its name.
    if (::access(descriptorPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void AtomicFile::nameTemporary()
{
    const std::size_t at = m_pattern.rfind(kRandomPart);
    for (int attempt = 0;; ++attempt) {
        std::string name = randomName(m_pattern, at);
        if (::linkat(AT_FDCWD, descriptorPath(m_fd).c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = std::move(name);
            return;
        }
        if (errno != EEXIST || attempt + 1 == kNameAttempts) {
            failWith(errno);
        }
    }
}

std::string AtomicFile::writablePath() const
{
    return m_temporary.empty() ? descriptorPath(m_fd) : m_temporary;
}

void AtomicFile::createNamed(const std::string& pattern, std::size_t at)
{
    int swept = 0;
    for (int attempt = 0;; ++attempt) {
        m_temporary = randomName(pattern, at);
        m_fd = ::openat(m_folder, m_temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            if (errno == EEXIST && attempt + 1 < kNameAttempts) {
                continue;
            }
            failWith(errno);
        }
        // Another program's sweep may have found the file before the lock and removed it as
        // unheld: then another is made. Where the file system has no locks, nobody sweeps.
        if (!m_options.lock || ::flock(m_fd, LOCK_EX) != 0 || isNamed(m_fd, m_folder, m_temporary)) {
            break;
        }
        ::close(m_fd);
        m_fd = -1;
        if (++swept == kSweptAttempts) {
            failWith(EAGAIN);
        }
    }
}

AtomicFile::~AtomicFile()
{
    if (!m_placed) {
        removeTemporary();
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void AtomicFile::removeTemporary() noexcept
{
    // Removed while still locked: the lock goes with the descriptor. An unnamed temporary
    // goes with its descriptor.
    if (!m_temporary.empty()) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void AtomicFile::write(std::string_view bytes)
{
    if (const int error = writeAll(m_fd, bytes)) {
        failWith(error);
    }
}

void AtomicFile::close()
{
    if (m_closed) {
        return;
    }
    // A file system may report a full disk only when the data reaches it.
    if (m_options.sync && ::fsync(m_fd) != 0 && errno != EINVAL) {
        failWith(errno);
    }
    m_closed = true;
    if (m_options.lock || m_temporary.empty()) {
        // The lock stays until the temporary is gone; an unnamed temporary is named through
        // its descriptor.
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        failWith(errno);
    }
}

bool AtomicFile::place()
{
    close();
    if (m_temporary.empty()) {
        nameTemporary();
    }
    if (m_options.placing == Placing::Replace) {
        if (::renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) != 0) {
            failWith(errno);
        }
        m_placed = true;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        return true;
    }
    // A file that is there already, another program's copy, is never replaced.
    const bool linked = ::linkat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str(), 0) == 0;
    if (!linked && errno != EEXIST) {
        failWith(errno);
    }
    removeTemporary();
    m_placed = true;
    return linked;
}

void removeUnheldTemporaries(const std::string& folder, std::string_view pattern)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!fitsPattern(entry->d_name, pattern)) {
            continue;
        }
        // O_NONBLOCK: a FIFO of that name must not hold the caller up.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace tarvel::platform
