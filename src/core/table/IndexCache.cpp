// The index cache. The database's state is taken while SQLite's shared lock keeps every other
// connection from committing, so the index read in the same transaction is the index of that
// state and nothing else. The folder and the file are outside input: opened without following
// links and used only when they are the user's own and no one else may write them.
#include "IndexCache.h"

#include "core/table/IndexFile.h"
#include "platform/files/AtomicFile.h"
#include "platform/sqlite/Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tarvel::core {
namespace {

using platform::sqlite::Database;

// A descriptor closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Owned by the user running the program and writable by no one else.
bool isOwnAndPrivate(const struct stat& st)
{
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The database's state as its path shows it now, with the header read through SQLite; nothing
// when the cache cannot stand for it: a file SQLite no longer has open under that path, or one
// in WAL mode, whose header does not change when a commit lands in the log.
std::optional<DatabaseState> currentState(Database& database, const std::string& dbPath)
{
    struct stat st {};
    if (stat(dbPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Asked after the stat: when this says the path still names the open file, the stat above
    // saw that file, not one put in its place.
    if (database.fileHasMoved()) {
        return std::nullopt;
    }
    std::array<unsigned char, 100> header{};
    try {
        header = database.fileHeader();
    } catch (const platform::sqlite::DatabaseError&) {
        return std::nullopt;
    }
    static constexpr char kSqliteMagic[] = "SQLite format 3";
    if (std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0 || header[18] != 1 || header[19] != 1) {
        return std::nullopt;
    }
    DatabaseState state;
    state.device = static_cast<std::uint64_t>(st.st_dev);
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changeCounter = (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16) |
                          (std::uint32_t{header[26]} << 8) | std::uint32_t{header[27]};
    return state;
}

// The cache folder opened (and made, 0700, when missing); not valid when there is none or it
// is not a folder of the user's own that no one else may write.
Descriptor openCacheFolder()
{
    const std::optional<std::string> folder = indexCacheFolder();
    if (!folder) {
        return {};
    }
    // Only the last two levels are made: a cache folder whose parent is missing is a mistake
    // in the environment, not something to build.
    const std::string parent = folder->substr(0, folder->rfind('/'));
    mkdir(parent.c_str(), 0700);
    mkdir(folder->c_str(), 0700);
    // O_NOFOLLOW and the checks on the descriptor itself: a link, or a folder swapped in after
    // a check by name, is never used.
    Descriptor fd(open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || !isOwnAndPrivate(st)) {
        return {};
    }
    return fd;
}

std::optional<PrefixIndex> readCachedIndex(const Descriptor& folder, const std::string& name,
                                           const DatabaseState& state)
{
    // O_NONBLOCK: a FIFO put there must not hold the run up; it is refused below.
    const Descriptor fd(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !isOwnAndPrivate(st)) {
        return std::nullopt;
    }
    return readIndexFile(fd.get(), state);
}

// Writes the file whole under a name of its own, then renames it over name: a reader sees the
// old file or the new one, never a part. A failure leaves the cache as it was and says nothing;
// the run goes on with the index it has. Not synced: a file cut short by a crash fails its
// size and checksum checks and is made again.
void writeCachedIndex(const Descriptor& folder, const std::string& name, const PrefixIndex& index,
                      const DatabaseState& state)
{
    std::string bytes;
    try {
        bytes = serializeIndex(index, state);
    } catch (const std::bad_alloc&) {
        return;
    }
    platform::AtomicFile::Options options;
    options.sync = false;
    options.temporary = name + ".XXXXXX.tmp";
    try {
        platform::AtomicFile file(name, options, folder.get());
        file.write(bytes);
        file.commit();
    } catch (const std::system_error&) {
        // The temporary is gone with the object.
    }
}

} // namespace

std::optional<std::string> indexCacheFolder()
{
    // A relative XDG_CACHE_HOME is to be ignored, as the XDG base directory rules say.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/tarvel";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/tarvel";
    }
    return std::nullopt;
}

std::string indexFileName(std::uint64_t device, std::uint64_t inode)
{
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx.index", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    return name;
}

PrefixIndex loadIndex(Database& database, const std::string& dbPath)
{
    std::optional<Database::ReadTransaction> reading;
    try {
        reading.emplace(database);
    } catch (const platform::sqlite::DatabaseError&) {
        // Whatever keeps the transaction from starting is reported by the table's own read.
        PrefixIndex index;
        index.load(database);
        return index;
    }
    const std::optional<DatabaseState> state = currentState(database, dbPath);
    // A database the cache cannot stand for leaves the folder alone: nothing read, nothing made.
    const Descriptor folder = state ? openCacheFolder() : Descriptor();
    const std::string name = state ? indexFileName(state->device, state->inode) : std::string();
    if (folder.valid()) {
        std::optional<PrefixIndex> cached = readCachedIndex(folder, name, *state);
        // The state again, as the file stands after the read: only a write that went around
        // SQLite's locks could have changed it, and then the table is read instead.
        if (cached && currentState(database, dbPath) == state) {
            return std::move(*cached);
        }
    }
    PrefixIndex index;
    index.load(database);
    const bool unchanged = state && currentState(database, dbPath) == state;
    reading.reset();
    if (folder.valid() && unchanged) {
        writeCachedIndex(folder, name, index, *state);
    }
    return index;
}

} // namespace tarvel::core
