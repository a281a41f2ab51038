// The texts of an Excel 97-2003 workbook (.xls: a compound file holding a Workbook or Book
// stream), known by its bytes whatever its name, for the extractor. This stand-in knows no
// such workbook: every compound file is refused as no file of cells, until the reader itself
// takes its place.
#pragma once

#include "CellText.h"
#include "WorkbookText.h"

#include <functional>
#include <memory>

namespace tarvel::core {

class XlsText : public CellText {
public:
    // The workbook in the regular file fd, or nothing when it is no compound file holding a
    // Workbook or Book stream. Throws WorkbookError for a workbook that is encrypted or damaged.
    static std::unique_ptr<XlsText> open(int fd, const WorkbookLimits& limits = {},
                                         const std::function<void()>& pace = {});
};

} // namespace tarvel::core
