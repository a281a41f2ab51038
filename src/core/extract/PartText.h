// The texts of the one XML part that holds a document's or an OpenDocument spreadsheet's whole
// content, handed out as the part is read: the reading that OdfText and DocxText share. Its
// lines are paragraphs or cells; no text is ever held longer than it takes to hand it out,
// except where a reader holds a repeated one.
#pragma once

#include "CellText.h"
#include "WorkbookError.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::core {

class XmlPart;
class ZipArchive;

class PartText : public CellText {
public:
    ~PartText() override;
    PartText(const PartText&) = delete;
    PartText& operator=(const PartText&) = delete;

    // Fills buffer with up to capacity next bytes of the texts (UTF-8), each line ended; 0 at
    // the end. Throws WorkbookError as the part's reading does.
    std::size_t read(char* buffer, std::size_t capacity) final;
    // Where in the archive file the reading stands, and the file's size.
    std::uint64_t archivePosition() const final;
    std::uint64_t archiveSize() const final;
    void setPace(std::function<void()> pace) final;

protected:
    // The part name of archive, read up to limit inflated bytes; opened here, so that an
    // archive without it is refused as it is opened (WorkbookError).
    PartText(std::unique_ptr<ZipArchive> archive, const std::string& name, std::uint64_t limit,
             const WorkbookLimits& limits, const std::function<void()>& pace);

    // Reads the part's tokens until some text is out (in out()) or the part has ended; false
    // once it has ended.
    virtual bool more() = 0;

    XmlPart& part() { return *m_part; }
    const WorkbookLimits& limits() const { return m_limits; }
    // The text not handed out yet.
    std::string& out() { return m_out; }

    // A paragraph's text, into out(): its line is open until endLine().
    void appendText(QStringView text);
    // Ends the open line; nothing when no text has come since the last end, so that an empty
    // paragraph gives no line.
    void endLine();
    // Blanks (a run of count spaces, at most a few: they only part words) or a tab.
    void appendBlanks(std::uint64_t count);
    bool lineOpen() const { return m_lineOpen; }

private:
    std::unique_ptr<ZipArchive> m_archive;
    WorkbookLimits m_limits;
    std::function<void()> m_pace;
    std::unique_ptr<XmlPart> m_part;
    std::string m_out; // text not handed out yet, from m_outAt on
    std::size_t m_outAt = 0;
    bool m_lineOpen = false;
    bool m_ended = false;
};

} // namespace tarvel::core
