// The texts a file of cells or paragraphs gives the extractor (a workbook's cells, a
// document's paragraphs, a text in another encoding), handed out as UTF-8 with a line end
// after each, so that no two of them run into one number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvel::core {

class CellText {
public:
    virtual ~CellText() = default;

    // Fills buffer with up to capacity next bytes of the texts; 0 at the end. Throws
    // WorkbookError when the file turns out to be damaged or to break a limit.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;

    // Where in the file the reading stands, and the file's size: how far it has got.
    virtual std::uint64_t archivePosition() const = 0;
    virtual std::uint64_t archiveSize() const = 0;

    // Called now and then while the reading runs, also where it hands out no text: the
    // window lets its messages through there.
    virtual void setPace(std::function<void()> pace) = 0;
};

} // namespace tarvel::core
