// libFuzzer target for the workbook reader: the archive, its XML parts and the shared strings
// read beside the sheets. The input's first byte chooses how the rest is read and how much the
// sheets may hold while the shared strings are read: with its low bit clear the rest is the
// file as it is (the zip archive's own structures fuzzed); with it set the rest is the parts,
// separated by "\n--\n", which are packed into a stored archive with checksums that match (the
// XML fuzzed past the checksums): xl/workbook.xml, its relationships, the first sheet, the
// shared strings, a second sheet. Nothing may crash or hang, and the text handed out must end
// with the last cell's line end.
#include "core/extract/WorkbookText.h"

#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<const char*, 5> kPartNames = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                                   "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                                   "xl/worksheets/sheet2.xml"};

// The parts packed into a zip archive, each stored as it is.
std::string packed(std::string_view rest)
{
    std::vector<std::string_view> parts;
    constexpr std::string_view separator = "\n--\n";
    while (parts.size() + 1 < kPartNames.size()) {
        const std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    parts.push_back(rest);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) {
        std::abort();
    }
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::abort();
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        zip_source_t* part = zip_source_buffer(archive, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = part == nullptr ? -1 : zip_file_add(archive, kPartNames[i], part, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            std::abort();
        }
    }
    if (zip_close(archive) != 0) {
        std::abort();
    }
    std::string bytes;
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
        std::abort();
    }
    bytes.resize(stat.size);
    if (zip_source_read(buffer, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
        std::abort();
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1) != 0 ? packed(rest) : std::string(rest);

    const int fd = memfd_create("workbook", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    tarvel::core::WorkbookLimits limits;
    limits.partBytes = std::uint64_t{1} << 20;
    limits.cells = 100000;
    limits.heldBytes = static_cast<std::size_t>(data[0] >> 1) * 4;
    std::string text;
    try {
        const auto book = tarvel::core::WorkbookText::open(fd, limits);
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
