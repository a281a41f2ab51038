// The clipboard scratch file as its writer and its readers hold it: the import writes it under
// an exclusive lock, a scan reads it under a shared one, so no import overwrites a running scan.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tarvel::import {

class LockedFile {
public:
    // Creates the file (mode 0600), or empties an existing regular file and makes it 0600,
    // once no other opener holds it (a scan, or another import). A symbolic link, a FIFO or a
    // device under the name is refused, never opened through or waited on. Throws
    // platform::Error when it cannot be had; path is spelt as the system spells it
    // (QFile::encodeName).
    static LockedFile createExclusive(const std::string& path);
    // Opens the file for reading, shared with other readers only; a closed object when it
    // cannot be opened, is not a regular file or an import holds it.
    static LockedFile openShared(const std::string& path);

    bool isOpen() const { return m_file != nullptr; }
    std::FILE* stream() const { return m_file.get(); }

    // Writes all of bytes; throws platform::Error when they cannot all be written.
    void write(std::string_view bytes);
    // Closing releases the lock.
    void close();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    LockedFile(std::unique_ptr<std::FILE, Closer> file, std::string path);

    std::unique_ptr<std::FILE, Closer> m_file;
    std::string m_path;
};

} // namespace tarvel::import
