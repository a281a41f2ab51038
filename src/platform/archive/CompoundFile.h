// An OLE2 compound file, the container of Excel 97-2003 workbooks and the other Office 97
// files: a stream at its root found by name and read in order, in blocks, from a file
// descriptor the caller keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel::platform {

// A compound file whose structures cannot be read, or a stream that cannot: the reason, in
// English (UTF-8).
class CompoundFileError : public std::runtime_error {
public:
    explicit CompoundFileError(const std::string& reason)
        : std::runtime_error(reason)
    {
    }
};

class CompoundFile {
public:
    // The most directory entries a compound file may have: a workbook has a handful.
    static constexpr std::uint32_t kMostEntries = 4096;

    // The compound file in the regular file fd (not taken over, and to stay open while this
    // lives; read with pread, so its offset does not move), or nothing when the file does not
    // start with a compound file's signature. Reads its allocation table and its directory.
    // Throws CompoundFileError when they cannot be read, or the directory holds more than
    // kMostEntries entries.
    static std::unique_ptr<CompoundFile> open(int fd);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Opens the first of names that is a stream at the root (names compared without regard
    // to case, as the format does), to be read from its start; false when there is none.
    // Throws CompoundFileError when its chain of sectors cannot be read.
    bool openStream(std::initializer_list<std::string_view> names);

    // The open stream's size and where its reading stands.
    std::uint64_t streamSize() const;
    std::uint64_t streamPosition() const;
    // Fills buffer with up to capacity next bytes of the open stream; 0 at its end. Throws
    // CompoundFileError when a sector cannot be read.
    std::size_t read(char* buffer, std::size_t capacity);
    // Moves the reading to offset in the stream (clamped to its size).
    void seek(std::uint64_t offset);

    // Where in the file the last read ended, and the file's size: how far the reading has got.
    std::uint64_t filePosition() const;
    std::uint64_t fileSize() const;

private:
    struct Handles;
    explicit CompoundFile(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> m_handles;
};

} // namespace tarvel::platform
