// Writes that fail as on a full disk, for the tests of what a failed save leaves: a small tmpfs
// filled to the last block (ENOSPC), where the process may mount one, and the file size limit
// (RLIMIT_FSIZE, EFBIG), which every process may lower.
#pragma once

#include <QString>

#include <csignal>
#include <sys/resource.h>

#include <string>

namespace tarvel::testsupport {

// A tmpfs of 64 KiB mounted on folder (made if missing) while the object lives; fill() takes
// its free space. Mounting needs CAP_SYS_ADMIN: without it mounted() is false and why() says so.
class FullFileSystem {
public:
    explicit FullFileSystem(const QString& folder);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // Writes a file "filler" until the file system has no block left.
    void fill() const;

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// The process's soft file size limit while the object lives, with SIGXFSZ ignored: a write
// beyond bytes fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    struct sigaction m_signal {};
};

} // namespace tarvel::testsupport
