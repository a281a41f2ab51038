// Writing and checking index files. Every length in a header is checked against the bytes
// actually there before anything is added or multiplied, so no sum can wrap around.
#include "IndexFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace tarvel::core {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'L', 'I', 'D', 'X', '\0'};
constexpr std::uint32_t kByteOrderMark = 0x01020304u;

// Header offsets (see IndexFile.h).
constexpr std::size_t kAtVersion = 8;
constexpr std::size_t kAtByteOrder = 12;
constexpr std::size_t kAtDevice = 16;
constexpr std::size_t kAtInode = 24;
constexpr std::size_t kAtSize = 32;
constexpr std::size_t kAtMtime = 40;
constexpr std::size_t kAtChangeCounter = 48;
constexpr std::size_t kAtZero = 52;
constexpr std::size_t kAtSlotCount = 56;
constexpr std::size_t kAtListCount = 64;
constexpr std::size_t kAtTextEndCount = 72;
constexpr std::size_t kAtTextBytes = 80;
constexpr std::size_t kAtChecksum = kIndexChecksumAt;
static_assert(kAtChecksum + 8 == kIndexHeaderSize);

// A file bigger than this is no index of a prefix table (a full one is about 5 MB).
constexpr std::uint64_t kMaxFileSize = 256ull << 20;

template <typename T> T get(const unsigned char* bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

template <typename T> void put(std::string& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

constexpr std::size_t padded(std::size_t n)
{
    return (n + 7) & ~std::size_t{7};
}

void appendSection(std::string& out, const void* data, std::size_t bytes)
{
    out.append(static_cast<const char*>(data), bytes);
    out.resize(padded(out.size()), '\0');
}

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ull;

constexpr std::uint64_t round(std::uint64_t acc, std::uint64_t word)
{
    return std::rotl(acc + word * kP2, 31) * kP1;
}

// Where one section lies in the file: checked against the bytes left before it is taken.
class Sections {
public:
    explicit Sections(std::size_t size)
        : m_size(size)
    {
    }
    // The offset of a section of count elements of elementSize bytes, or nothing when it
    // does not fit in what is left of the file.
    std::optional<std::size_t> take(std::uint64_t count, std::size_t elementSize)
    {
        const std::size_t left = m_size - m_at;
        if (count > left / elementSize) {
            return std::nullopt;
        }
        const std::size_t bytes = padded(static_cast<std::size_t>(count) * elementSize);
        if (bytes > left) {
            return std::nullopt;
        }
        const std::size_t at = m_at;
        m_at += bytes;
        return at;
    }
    bool allTaken() const { return m_at == m_size; }

private:
    std::size_t m_size;
    std::size_t m_at = kIndexHeaderSize;
};

// Memory of the process's own holding a file's bytes, unmapped with the last index that reads
// it.
struct Memory {
    Memory(void* at, std::size_t bytes)
        : address(at)
        , size(bytes)
    {
    }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory() { munmap(address, size); }
    void* address;
    std::size_t size;
};

// Memory of the process's own for size bytes, aligned for the arrays, its pages there at once.
// Taken in 2 MiB pages where the system gives them: in 4 KiB pages the 4 MB of an index cost a
// start a thousand page faults, about a millisecond and a half on a virtual machine. Nothing
// when there is no memory.
std::shared_ptr<const Memory> ownMemory(std::size_t size)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    // One huge page more than needed, so that an aligned stretch lies inside; the rest goes back.
    const std::size_t mapped = rounded + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const std::size_t before = aligned - begin;
    if (before > 0) {
        munmap(raw, before);
    }
    // The aligned addresses are offsets into the mapping, kept as pointers into it.
    char* const address = static_cast<char*>(raw) + before;
    if (mapped - before > rounded) {
        munmap(address + rounded, mapped - before - rounded);
    }
    madvise(address, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(address, rounded, MADV_POPULATE_WRITE);
#endif
    return std::make_shared<const Memory>(address, rounded);
}

// Reads size bytes from the start of fd into at; false when the file ends sooner or a read
// fails.
bool readWhole(int fd, void* at, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(at) + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::uint64_t indexChecksum(std::span<const unsigned char> body)
{
    const unsigned char* p = body.data();
    const std::size_t size = body.size();
    std::uint64_t v1 = kP1 + kP2;
    std::uint64_t v2 = kP2;
    std::uint64_t v3 = 0;
    std::uint64_t v4 = 0 - kP1;
    std::size_t at = 0;
    // Four independent lanes keep the multiplier busy: about a quarter of a millisecond for
    // the slots.
    for (; at + 32 <= size; at += 32) {
        v1 = round(v1, get<std::uint64_t>(p, at));
        v2 = round(v2, get<std::uint64_t>(p, at + 8));
        v3 = round(v3, get<std::uint64_t>(p, at + 16));
        v4 = round(v4, get<std::uint64_t>(p, at + 24));
    }
    std::uint64_t h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    for (const std::uint64_t v : {v1, v2, v3, v4}) {
        h = (h ^ round(0, v)) * kP1 + kP4;
    }
    h += size;
    for (; at < size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + at, std::min<std::size_t>(8, size - at));
        h = std::rotl(h ^ round(0, word), 27) * kP1 + kP4;
    }
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

std::string serializeIndex(const PrefixIndex& index, const DatabaseState& state)
{
    const IndexArrays arrays = index.arrays();
    std::string out(kIndexHeaderSize, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    put<std::uint32_t>(out, kAtVersion, kIndexFormatVersion);
    put<std::uint32_t>(out, kAtByteOrder, kByteOrderMark);
    put<std::uint64_t>(out, kAtDevice, state.device);
    put<std::uint64_t>(out, kAtInode, state.inode);
    put<std::uint64_t>(out, kAtSize, state.size);
    put<std::int64_t>(out, kAtMtime, state.mtimeNs);
    put<std::uint32_t>(out, kAtChangeCounter, state.changeCounter);
    put<std::uint64_t>(out, kAtSlotCount, arrays.slots.size());
    put<std::uint64_t>(out, kAtListCount, arrays.lists.size());
    put<std::uint64_t>(out, kAtTextEndCount, arrays.textEnds.size());
    put<std::uint64_t>(out, kAtTextBytes, arrays.text.size());
    out.reserve(kIndexHeaderSize + padded(arrays.slots.size_bytes()) + padded(arrays.lists.size_bytes()) +
                padded(arrays.textEnds.size_bytes()) + padded(arrays.text.size()));
    appendSection(out, arrays.slots.data(), arrays.slots.size_bytes());
    appendSection(out, arrays.lists.data(), arrays.lists.size_bytes());
    appendSection(out, arrays.textEnds.data(), arrays.textEnds.size_bytes());
    appendSection(out, arrays.text.data(), arrays.text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    put<std::uint64_t>(out, kAtChecksum, indexChecksum({bytes + kIndexHeaderSize, out.size() - kIndexHeaderSize}));
    return out;
}

std::optional<IndexFileContents> readIndexBytes(std::span<const unsigned char> bytes)
{
    const unsigned char* p = bytes.data();
    if (bytes.size() < kIndexHeaderSize || reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint32_t) != 0 ||
        std::memcmp(p, kMagic, sizeof kMagic) != 0 || get<std::uint32_t>(p, kAtVersion) != kIndexFormatVersion ||
        get<std::uint32_t>(p, kAtByteOrder) != kByteOrderMark || get<std::uint32_t>(p, kAtZero) != 0) {
        return std::nullopt;
    }
    Sections sections(bytes.size());
    const auto slotCount = get<std::uint64_t>(p, kAtSlotCount);
    const auto listCount = get<std::uint64_t>(p, kAtListCount);
    const auto textEndCount = get<std::uint64_t>(p, kAtTextEndCount);
    const auto textBytes = get<std::uint64_t>(p, kAtTextBytes);
    const std::optional<std::size_t> slots = sections.take(slotCount, sizeof(std::uint32_t));
    const std::optional<std::size_t> lists = slots ? sections.take(listCount, sizeof(std::uint32_t)) : std::nullopt;
    const std::optional<std::size_t> textEnds =
        lists ? sections.take(textEndCount, sizeof(std::uint32_t)) : std::nullopt;
    const std::optional<std::size_t> text = textEnds ? sections.take(textBytes, 1) : std::nullopt;
    if (!text || !sections.allTaken()) {
        return std::nullopt;
    }
    if (indexChecksum(bytes.subspan(kIndexHeaderSize)) != get<std::uint64_t>(p, kAtChecksum)) {
        return std::nullopt;
    }
    const auto words = [&](std::size_t at, std::uint64_t count) {
        return std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(p + at),
                                              static_cast<std::size_t>(count));
    };
    IndexFileContents contents;
    contents.state.device = get<std::uint64_t>(p, kAtDevice);
    contents.state.inode = get<std::uint64_t>(p, kAtInode);
    contents.state.size = get<std::uint64_t>(p, kAtSize);
    contents.state.mtimeNs = get<std::int64_t>(p, kAtMtime);
    contents.state.changeCounter = get<std::uint32_t>(p, kAtChangeCounter);
    contents.arrays.slots = words(*slots, slotCount);
    contents.arrays.lists = words(*lists, listCount);
    contents.arrays.textEnds = words(*textEnds, textEndCount);
    contents.arrays.text =
        std::string_view(reinterpret_cast<const char*>(p + *text), static_cast<std::size_t>(textBytes));
    if (!PrefixIndex::checkArrays(contents.arrays)) {
        return std::nullopt;
    }
    return contents;
}

std::optional<PrefixIndex> readIndexFile(int fd, const DatabaseState& expected)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kIndexHeaderSize) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Copied, not mapped: a mapped file that anyone cuts short while the run reads it ends the
    // run with SIGBUS at its next read past the new end, and one changed in place changes the
    // arrays after they were checked.
    std::shared_ptr<const Memory> memory = ownMemory(size);
    if (!memory || !readWhole(fd, memory->address, size)) {
        return std::nullopt;
    }
    void* const address = memory->address;
    const std::optional<IndexFileContents> contents =
        readIndexBytes({static_cast<const unsigned char*>(address), size});
    if (!contents || !(contents->state == expected)) {
        return std::nullopt;
    }
    return PrefixIndex::adopt(contents->arrays, std::move(memory));
}

} // namespace tarvel::core
