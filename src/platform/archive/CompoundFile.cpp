// The compound file through libgsf, chosen over libfreexl: libfreexl opens a workbook by its
// path only, reads every sheet into a grid of the size the sheet declares (65,536 x 256 cells
// of a sheet that holds ten cost it some hundreds of MB), and hides where it reads. libgsf only
// walks the sectors: it keeps the allocation table and the stream's chain (4 bytes for each
// 512-byte sector) and reads the stream's sectors as they are asked for, so the records above
// it are read in blocks of the caller's. The file is read through an input of our own that
// reads with pread and notes where each read ends. libgsf warns through glib's log on damaged
// files: those messages are kept as the reason of the failure they lead to, never printed.
#include "CompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-impl.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::platform {
namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;

// The last warning libgsf gave on this thread: the reason of the failure that follows it.
thread_local std::string t_lastWarning;
// Whether this thread is inside a call of libgsf: some of its files log without a domain of
// their own, and other messages without one go on as glib would write them.
thread_local int t_inLibgsf = 0;

void keepWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    if (domain == nullptr && t_inLibgsf == 0) {
        g_log_default_handler(domain, level, message, data);
        return;
    }
    t_lastWarning = message != nullptr ? message : "";
}

// Around every call of libgsf: its warnings become the reason of a failure.
class InLibgsf {
public:
    InLibgsf()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION);
            for (const char* domain : {"libgsf", "libgsf:msole", static_cast<const char*>(nullptr)}) {
                g_log_set_handler(domain, levels, keepWarning, nullptr);
            }
        });
        if (t_inLibgsf++ == 0) {
            t_lastWarning.clear();
        }
    }
    ~InLibgsf() { --t_inLibgsf; }
    InLibgsf(const InLibgsf&) = delete;
    InLibgsf& operator=(const InLibgsf&) = delete;
};

std::string reasonOf(GError* error, const char* otherwise)
{
    std::string reason = error != nullptr && error->message != nullptr ? error->message : otherwise;
    if (!t_lastWarning.empty()) {
        reason += " (" + t_lastWarning + ")";
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    return reason;
}

// A GsfInput over a file descriptor, read with pread; glib's object system lays it out as C.
struct DescriptorInput {
    GsfInput parent;
    int fd;
    std::uint64_t end; // where the last read ended
    guint8* block;     // what a read without the caller's buffer returns
    std::size_t blockSize;
    std::uint64_t reads; // reads made, and how many are allowed (opening the directory)
    std::uint64_t readsAllowed;
    gboolean overBudget;
};

struct DescriptorInputClass {
    GsfInputClass parent;
};

GObjectClass* g_inputParentClass = nullptr;

const guint8* readDescriptor(GsfInput* input, std::size_t count, guint8* buffer)
{
    auto* self = reinterpret_cast<DescriptorInput*>(input);
    if (++self->reads > self->readsAllowed) {
        self->overBudget = TRUE;
        return nullptr;
    }
    if (buffer == nullptr) {
        if (self->blockSize < count) {
            g_free(self->block);
            self->block = static_cast<guint8*>(g_try_malloc(count));
            self->blockSize = self->block != nullptr ? count : 0;
            if (self->block == nullptr) {
                return nullptr;
            }
        }
        buffer = self->block;
    }
    const auto at = static_cast<std::uint64_t>(input->cur_offset);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(self->fd, buffer + done, count - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return nullptr;
        }
        done += static_cast<std::size_t>(got);
    }
    self->end = at + count;
    return buffer;
}

gboolean seekDescriptor(GsfInput* /*input*/, gsf_off_t /*offset*/, GSeekType /*whence*/)
{
    // Every read says where it reads: nothing to move.
    return FALSE;
}

void finalizeDescriptor(GObject* object)
{
    auto* self = reinterpret_cast<DescriptorInput*>(object);
    g_free(self->block);
    self->block = nullptr;
    g_inputParentClass->finalize(object);
}

void initDescriptorClass(gpointer klass, gpointer /*data*/)
{
    auto* input = static_cast<GsfInputClass*>(klass);
    input->Read = readDescriptor;
    input->Seek = seekDescriptor;
    auto* object = static_cast<GObjectClass*>(klass);
    object->finalize = finalizeDescriptor;
    g_inputParentClass = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
}

void initDescriptor(GTypeInstance* instance, gpointer /*klass*/)
{
    auto* self = reinterpret_cast<DescriptorInput*>(instance);
    self->fd = -1;
    self->end = 0;
    self->block = nullptr;
    self->blockSize = 0;
    self->reads = 0;
    self->readsAllowed = std::numeric_limits<std::uint64_t>::max();
    self->overBudget = FALSE;
}

GType descriptorInputType()
{
    static const GType type = g_type_register_static_simple(
        gsf_input_get_type(), "TarvelDescriptorInput", sizeof(DescriptorInputClass), initDescriptorClass,
        sizeof(DescriptorInput), initDescriptor, static_cast<GTypeFlags>(0));
    return type;
}

std::uint32_t littleEndian32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

template <typename T> T* objectCast(gpointer object)
{
    return reinterpret_cast<T*>(object);
}

} // namespace

struct CompoundFile::Handles {
    DescriptorInput* input = nullptr;
    GsfInfile* root = nullptr;
    GsfInput* stream = nullptr;

    Handles() = default;
    ~Handles()
    {
        if (stream != nullptr) {
            g_object_unref(stream);
        }
        if (root != nullptr) {
            g_object_unref(root);
        }
        if (input != nullptr) {
            g_object_unref(input);
        }
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
};

CompoundFile::CompoundFile(std::unique_ptr<Handles> handles)
    : m_handles(std::move(handles))
{
}

CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::open(int fd)
{
    struct stat info {};
    unsigned char header[kHeaderSize] = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        return nullptr;
    }
    const InLibgsf quiet;

    auto handles = std::make_unique<Handles>();
    handles->input = objectCast<DescriptorInput>(g_object_new(descriptorInputType(), nullptr));
    handles->input->fd = fd;
    auto* input = objectCast<GsfInput>(handles->input);
    gsf_input_set_size(input, info.st_size);

    // libgsf reads the directory's entries one read each, recursively and keeping each
    // storage's entries in a sorted list: a directory of a million entries would take its
    // stack and its time. Opening is allowed the reads of the header, the allocation table
    // and kMostEntries entries; past them the reads fail and libgsf stops.
    const std::uint64_t sectors = static_cast<std::uint64_t>(info.st_size) / 64 + 1;
    handles->input->readsAllowed = 1 + std::min<std::uint64_t>(littleEndian32(header + 0x2C), sectors) +
                                   std::min<std::uint64_t>(littleEndian32(header + 0x48), sectors) + kMostEntries;
    GError* error = nullptr;
    handles->root = gsf_infile_msole_new(input, &error);
    if (handles->input->overBudget) {
        if (error != nullptr) {
            g_error_free(error);
        }
        throw CompoundFileError("its directory holds more than " + std::to_string(kMostEntries) + " entries");
    }
    if (handles->root == nullptr) {
        throw CompoundFileError(reasonOf(error, "its header cannot be read"));
    }
    handles->input->readsAllowed = std::numeric_limits<std::uint64_t>::max();
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(handles)));
}

bool CompoundFile::openStream(std::initializer_list<std::string_view> names)
{
    if (m_handles->stream != nullptr) {
        g_object_unref(m_handles->stream);
        m_handles->stream = nullptr;
    }
    const InLibgsf quiet;
    const int children = gsf_infile_num_children(m_handles->root);
    for (const std::string_view wanted : names) {
        for (int i = 0; i < children; ++i) {
            const char* name = gsf_infile_name_by_index(m_handles->root, i);
            if (name == nullptr || std::string_view(name).size() != wanted.size() ||
                g_ascii_strncasecmp(name, wanted.data(), wanted.size()) != 0) {
                continue;
            }
            GsfInput* child = gsf_infile_child_by_index(m_handles->root, i);
            if (child == nullptr) {
                throw CompoundFileError(std::string(wanted) + ": " + reasonOf(nullptr, "its sectors cannot be read"));
            }
            // A storage of that name is no stream.
            if (gsf_infile_num_children(objectCast<GsfInfile>(child)) >= 0) {
                g_object_unref(child);
                continue;
            }
            m_handles->stream = child;
            return true;
        }
    }
    return false;
}

std::uint64_t CompoundFile::streamSize() const
{
    return m_handles->stream != nullptr ? static_cast<std::uint64_t>(gsf_input_size(m_handles->stream)) : 0;
}

std::uint64_t CompoundFile::streamPosition() const
{
    return m_handles->stream != nullptr ? static_cast<std::uint64_t>(gsf_input_tell(m_handles->stream)) : 0;
}

std::size_t CompoundFile::read(char* buffer, std::size_t capacity)
{
    GsfInput* stream = m_handles->stream;
    if (stream == nullptr) {
        return 0;
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<gsf_off_t>(static_cast<gsf_off_t>(capacity), gsf_input_remaining(stream)));
    if (count == 0) {
        return 0;
    }
    const InLibgsf quiet;
    const gsf_off_t at = gsf_input_tell(stream);
    if (gsf_input_read(stream, count, reinterpret_cast<guint8*>(buffer)) == nullptr) {
        throw CompoundFileError("the stream " +
                                std::string(gsf_input_name(stream) != nullptr ? gsf_input_name(stream) : "") +
                                " cannot be read at byte " + std::to_string(at) + reasonOf(nullptr, ""));
    }
    return count;
}

void CompoundFile::seek(std::uint64_t offset)
{
    GsfInput* stream = m_handles->stream;
    if (stream != nullptr) {
        const InLibgsf quiet;
        const auto to = static_cast<gsf_off_t>(std::min(offset, streamSize()));
        gsf_input_seek(stream, to, G_SEEK_SET);
    }
}

std::uint64_t CompoundFile::filePosition() const
{
    return m_handles->input->end;
}

std::uint64_t CompoundFile::fileSize() const
{
    return static_cast<std::uint64_t>(gsf_input_size(objectCast<GsfInput>(m_handles->input)));
}

} // namespace tarvel::platform
