// libFuzzer target for the readers of OpenDocument and Word files and for the door that tells
// a file by its bytes. The input's first byte chooses: its low two bits what the rest is (0 an
// OpenDocument spreadsheet's content.xml, 1 an OpenDocument text's, 2 a Word document's
// document.xml, each packed into a stored archive with checksums that match, so that the XML
// is fuzzed past them; 3 the file as it is: archives, UTF-16 and other texts, binary files),
// the rest how much a repeated row may hold. Nothing may crash or hang, and the text handed out
// must end with a line end, but for a text that is no workbook or document.
#include "core/extract/FileText.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The content packed with its mimetype (stored first, as OpenDocument writes it) or as a Word
// document's text.
std::string packed(int kind, std::string_view content)
{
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
    const auto add = [archive](const char* name, std::string_view bytes) {
        zip_source_t* part = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = part == nullptr ? -1 : zip_file_add(archive, name, part, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            std::abort();
        }
    };
    if (kind == 2) {
        add("word/document.xml", content);
    } else {
        add("mimetype",
            kind == 0 ? "application/vnd.oasis.opendocument.spreadsheet" : "application/vnd.oasis.opendocument.text");
        add("content.xml", content);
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
    const int kind = data[0] & 3;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = kind == 3 ? std::string(rest) : packed(kind, rest);

    const int fd = memfd_create("document", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    tarvel::core::WorkbookLimits limits;
    limits.partBytes = std::uint64_t{1} << 20;
    limits.contentBytes = std::uint64_t{1} << 20;
    limits.cells = 100000;
    limits.heldBytes = static_cast<std::size_t>(data[0] >> 2) * 16;
    std::string text;
    bool cells = false;
    try {
        const tarvel::core::FileText file = tarvel::core::openFileText(fd, limits);
        cells = file.mayRefuseHalfWay();
        if (file.text != nullptr) {
            char piece[997];
            for (std::size_t got; (got = file.text->read(piece, sizeof piece)) > 0;) {
                if (got > sizeof piece) {
                    std::abort();
                }
                text.append(piece, got);
            }
        }
    } catch (const tarvel::core::WorkbookError&) {
        // A refused file: what it handed out before does not matter.
        text.clear();
    }
    ::close(fd);

    if (cells && !text.empty() && text.back() != '\n') {
        std::fprintf(stderr, "%zu bytes handed out, the last line not ended\n", text.size());
        std::abort();
    }
    return 0;
}
