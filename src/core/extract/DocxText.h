// The texts of a Word document (.docx: a zip archive holding word/document.xml), known by its
// bytes whatever its name, for the extractor: its paragraphs, one line each, read from
// word/document.xml as it inflates.
#pragma once

#include "PartText.h"

#include <functional>
#include <memory>

namespace tarvel::core {

class DocxText : public PartText {
public:
    // The document in archive, which holds word/document.xml. Its paragraphs in order, those
    // in tables and text boxes included, each the text of its runs, tabs and line breaks as
    // they stand; deleted text, field codes and the second copy of a text box (kept for older
    // readers) are left out. Throws WorkbookError as the part's reading does.
    static std::unique_ptr<DocxText> open(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits,
                                          const std::function<void()>& pace);

private:
    DocxText(std::unique_ptr<ZipArchive> archive, const WorkbookLimits& limits, const std::function<void()>& pace);

    bool more() override;
    void started();
    void ended();

    int m_skip = 0; // depth inside the copy for older readers
    int m_run = 0;  // depth inside runs
    int m_text = 0; // depth inside the runs' texts
};

} // namespace tarvel::core
