// libFuzzer target for the .xls reader: the compound file through libgsf and the BIFF records
// read by our own reader. The input's first byte chooses how the rest is read: with its low bit
// clear the rest is the file as it is (the compound file's own structures fuzzed); with it set
// the rest is the workbook stream, which libgsf's writer packs into a compound file as its
// Workbook stream (or Book, with the second bit set): the records fuzzed past the container.
// Nothing may crash or hang, and the text handed out must end with the last cell's line end.
#include "core/extract/XlsText.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The stream packed into a compound file by libgsf's writer.
std::string packed(std::string_view stream, const char* name)
{
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* file = gsf_outfile_msole_new(memory);
    GsfOutput* child = gsf_outfile_new_child(file, name, FALSE);
    if (child == nullptr || !gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data())) ||
        !gsf_output_close(child) || !gsf_output_close(reinterpret_cast<GsfOutput*>(file))) {
        std::abort();
    }
    g_object_unref(child);
    g_object_unref(file);
    const auto size = static_cast<std::size_t>(gsf_output_size(memory));
    const guint8* bytes = gsf_output_memory_get_bytes(reinterpret_cast<GsfOutputMemory*>(memory));
    std::string out(reinterpret_cast<const char*>(bytes), size);
    g_object_unref(memory);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes =
        (data[0] & 1) != 0 ? packed(rest, (data[0] & 2) != 0 ? "Book" : "Workbook") : std::string(rest);

    const int fd = memfd_create("workbook", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    tarvel::core::WorkbookLimits limits;
    limits.partBytes = std::uint64_t{1} << 20;
    limits.cells = 100000;
    std::string text;
    try {
        const auto book = tarvel::core::XlsText::open(fd, limits);
        if (book != nullptr) {
            char piece[997];
            for (std::size_t got; (got = book->read(piece, sizeof piece)) > 0;) {
                if (got > sizeof piece) {
                    std::abort();
                }
                text.append(piece, got);
            }
        }
    } catch (const tarvel::core::WorkbookError&) {
        // A refused workbook: what it handed out before does not matter.
        text.clear();
    }
    ::close(fd);

    if (!text.empty() && text.back() != '\n') {
        std::fprintf(stderr, "%zu bytes handed out, the last cell's line not ended\n", text.size());
        std::abort();
    }
    return 0;
}
