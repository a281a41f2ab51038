// A file of cells or paragraphs that is refused, and the bounds that reading one keeps: shared by
// the readers of workbooks, documents and texts in another encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvel::core {

// A file that is refused: the reason, in UTF-8 and the desktop's language; the caller names
// the file.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const std::string& reason)
        : std::runtime_error(reason)
    {
    }
};

// A workbook or document is outside input: these bound what reading one may cost.
struct WorkbookLimits {
    // The most bytes one part of the archive may unpack to, counted as it inflates.
    std::uint64_t partBytes = std::uint64_t{64} * 1024 * 1024;
    // The most cells of all sheets together.
    std::uint64_t cells = 10'000'000;
    // The most the sheets' reading holds while the shared strings are still being read (the
    // cells' texts, and 8 bytes for each place where a shared string goes); there it waits.
    // Also the most the texts of one repeated row of an OpenDocument sheet may hold.
    std::size_t heldBytes = std::size_t{32} * 1024 * 1024;
    // The most bytes the one part that holds all of an OpenDocument's sheets, or all of a
    // document's text, may unpack to: read as it inflates and never held, it costs time alone,
    // and a sheet of a million cells takes about 110 MB there.
    std::uint64_t contentBytes = std::uint64_t{256} * 1024 * 1024;
    // The most text an .xlsx workbook gives in all, a shared string counted each time a cell
    // names it: textRatio times what the archive's parts unpack to by its directory, and never
    // more than textBytes. Real workbooks give less than what they unpack to.
    std::uint64_t textRatio = 64;
    std::uint64_t textBytes = std::uint64_t{1024} * 1024 * 1024;
};

} // namespace tarvel::core
