// The archive's bytes come through a zip source of our own over pread, so that libzip never
// moves the descriptor's offset and the position read so far is known; ZIP_CHECKCONS has libzip
// check the directory against every entry's local header as it opens the archive.
#include "ZipArchive.h"

#include "WorkbookError.h"

#include <QCoreApplication>
#include <QString>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace tarvel::core {
namespace {

// Declares tr() under the WorkbookText context, so these messages are translated together with the
// workbook's own.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::WorkbookText)
};

// Far more than any workbook or document holds; each entry costs a record and a name, and the
// parts are looked up among them.
constexpr zip_int64_t kMostEntries = 100000;

} // namespace

// libzip's view of the file: reads with pread at the place libzip asks for.
class ZipArchive::Source {
public:
    // Keeps a reference to the archive it reads for. The archive owns it through m_source, and
    // libzip calls it through the state pointer.
    explicit Source(ZipArchive& archive)
        : m_archive(archive)
    {
        zip_error_init(&m_error);
    }
    ~Source() { zip_error_fini(&m_error); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // state is the pointer handed to zip_source_function_create, that is, this Source.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<Source*>(state)->answer(data, length, command);
    }

private:
    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        // Reading and seeking move only the archive's m_at, never the descriptor's offset, so the
        // archive always knows how far the reading has got.
        std::uint64_t& at = m_archive.m_at;
        const std::uint64_t size = m_archive.m_size;
        switch (command) {
        case ZIP_SOURCE_OPEN:
            at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Asks for no more than the file has left. With size 1000 and at 900, a request of
            // 4096 asks for 100; at or past the end it asks for 0, and the 0 read tells libzip the
            // file has ended.
            const zip_uint64_t want = std::min<zip_uint64_t>(length, at < size ? size - at : 0);
            ssize_t got = 0;
            // A read interrupted by a signal is tried again. A short read is returned as it is,
            // and at moves by what came.
            do {
                got = ::pread(m_archive.m_fd, data, want, static_cast<off_t>(at));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                // Kept for ZIP_SOURCE_ERROR, through which libzip fetches the cause.
                zip_error_set(&m_error, ZIP_ER_READ, errno);
                return -1;
            }
            at += static_cast<zip_uint64_t>(got);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        // Gives the size the archive was opened with, not one asked of the file again.
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_SEEK: {
            // Resolves libzip's offset and whence against at and size; a place it refuses sets
            // m_error.
            const zip_int64_t to = zip_source_seek_compute_offset(at, size, data, length, &m_error);
            if (to < 0) {
                return -1;
            }
            at = static_cast<zip_uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(at);
        case ZIP_SOURCE_SUPPORTS:
            // Listing SEEK and TELL makes the source seekable, which libzip needs to reach the
            // directory at the archive's end.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        // Any other command is refused, so libzip cannot write through this source.
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    ZipArchive& m_archive;
    zip_error_t m_error{};
};

// Looks at the first four bytes for the zip signatures of a local file header, an empty archive's
// end record, or a split archive's marker; fewer than four bytes never count as a zip.
bool ZipArchive::isZip(const char* head, std::size_t size)
{
    if (size < 4 || std::memcmp(head, "PK", 2) != 0) {
        return false;
    }
    return (head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8);
}

ZipArchive::ZipArchive(int fd, std::uint64_t size)
    : m_fd(fd)
    , m_size(size)
    , m_source(std::make_unique<Source>(*this))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Source::callback, m_source.get(), &error);
    if (source != nullptr) {
        // On failure libzip does not take the source over, so it is freed here.
        m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (m_zip == nullptr) {
            zip_source_free(source);
        }
    }
    if (m_zip == nullptr) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw WorkbookError(Texts::tr("the archive is damaged: %1").arg(reason).toStdString());
    }
    zip_error_fini(&error);
    // The destructor does not run when the constructor throws, so the opened archive is discarded
    // here first.
    if (zip_get_num_entries(m_zip, 0) > kMostEntries) {
        zip_discard(m_zip);
        throw WorkbookError(Texts::tr("the archive holds more than %L1 entries")
                                .arg(static_cast<qlonglong>(kMostEntries))
                                .toStdString());
    }
}

ZipArchive::~ZipArchive()
{
    zip_discard(m_zip);
}

std::uint64_t ZipArchive::entries() const
{
    // A failed count (negative) is taken as no entries.
    return static_cast<std::uint64_t>(std::max<zip_int64_t>(zip_get_num_entries(m_zip, 0), 0));
}

std::uint64_t ZipArchive::unpackedSize() const
{
    std::uint64_t total = 0;
    const std::uint64_t count = entries();
    for (std::uint64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            // Saturates rather than wraps. With total at max minus 10, an entry of 50 adds only
            // 10.
            total += std::min<std::uint64_t>(stat.size, std::numeric_limits<std::uint64_t>::max() - total);
        }
    }
    return total;
}

std::int64_t ZipArchive::locate(const std::string& name) const
{
    // The lookup ignores case; it gives the entry's index, or a negative value when there is none.
    return zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE);
}

std::optional<std::string> ZipArchive::head(const std::string& name, std::size_t most) const
{
    const zip_int64_t index = locate(name);
    if (index < 0) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string bytes(most, '\0');
    std::size_t got = 0;
    // zip_fread may give fewer bytes than asked. A read error or the part's end stops the loop,
    // and the bytes got so far are returned.
    while (got < most) {
        const zip_int64_t n = zip_fread(file, bytes.data() + got, most - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    bytes.resize(got);
    return bytes;
}

} // namespace tarvel::core
