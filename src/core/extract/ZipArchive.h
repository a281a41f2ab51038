// A zip archive (a workbook's or a document's) read through libzip over a source of our own
// that reads the file with pread and counts what it read: where the reading stands, for the
// progress shown, and the file's offset left where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zip;

namespace tarvel::core {

class ZipArchive {
public:
    // Whether these first bytes of a file begin a zip archive: "PK" and 3 4 (an entry), 5 6
    // (an empty archive's end) or 7 8 (a split archive's mark).
    static bool isZip(const char* head, std::size_t size);

    // The archive in the file fd of size bytes (fd not taken over, to stay open while the
    // archive lives); its directory is read and checked against the entries' headers. Throws
    // WorkbookError when it cannot be read or holds more than 100,000 entries.
    ZipArchive(int fd, std::uint64_t size);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The entry's index, whatever the case of its name, or -1 when the archive holds no such
    // part.
    std::int64_t locate(const std::string& name) const;
    // The first bytes of the entry, at most most of them; nothing when there is no such entry
    // or it cannot be read.
    std::optional<std::string> head(const std::string& name, std::size_t most) const;

    // How many entries the archive holds.
    std::uint64_t entries() const;
    // What all its entries unpack to, as its directory gives their sizes.
    std::uint64_t unpackedSize() const;

    struct zip* handle() const { return m_zip; }
    int fd() const { return m_fd; }
    // Where in the file the last read ended: inside the part being inflated.
    std::uint64_t position() const { return m_at; }
    std::uint64_t size() const { return m_size; }

private:
    class Source;

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_at = 0;
    std::unique_ptr<Source> m_source;
    struct zip* m_zip = nullptr;
};

} // namespace tarvel::core
