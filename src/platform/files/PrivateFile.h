// A file only its user may read, created without following a symbolic link: the scratch files
// Tarvel keeps in folders other programs can see.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvel::platform {

class PrivateFile {
public:
    // What becomes of whatever the name already holds.
    enum class Existing {
        Truncate, // a regular file there is emptied; a symbolic link there fails the open
        Replace,  // the name is unlinked first (a link itself, never its target)
        Fail,     // anything there, a link included, fails the open with EEXIST: the file is new
    };

    // Opens path (the system's own spelling) for writing, mode 0600. Throws
    // std::system_error with the reason when it cannot be opened.
    PrivateFile(const std::string& path, Existing existing);

    // open(2) of path with flags (a new file gets mode 0600) that neither follows a symbolic
    // link (ELOOP) nor waits for a FIFO's other end or a device: what the name holds must be
    // a regular file, anything else is refused with ENXIO. The descriptor is left blocking.
    // Throws std::system_error.
    static int openRegular(const std::string& path, int flags);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Writes all of bytes, going on after an interruption. Throws std::system_error.
    void write(std::string_view bytes);
    // A stdio stream over the file, for writers that take one; it is the file's from then on.
    std::FILE* stream();
    // Closes the file, reporting a failed last write. Throws std::system_error.
    void close();

private:
    int m_fd = -1;
    std::FILE* m_stream = nullptr;
};

} // namespace tarvel::platform
