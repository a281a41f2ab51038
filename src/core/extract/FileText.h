// What a file is, told by its bytes whatever its name, and the reader of its texts for the
// extractor: the one door through which the window's file import and tarvel-lookup --extract
// read a file. A file is read whole as what it is, or refused with the reason; never read in
// part as something else.
#pragma once

#include "CellText.h"
#include "WorkbookError.h"

#include <functional>
#include <memory>

namespace tarvel::core {

struct FileText {
    enum class Kind {
        // Text in UTF-8 (with or without a byte-order mark), GBK or any other encoding whose
        // digits are ASCII: scanned as its bytes are, with no reader.
        Text,
        // UTF-16, little- or big-endian, with a byte-order mark or without one when its first
        // 4 KiB show the pattern of UTF-16 text: converted to UTF-8 as it is read.
        Utf16Text,
        // A workbook: .xlsx (a zip archive holding xl/workbook.xml), .ods (a zip archive whose
        // mimetype entry names an OpenDocument spreadsheet), .xls (a compound file holding a
        // Workbook or Book stream); one line per cell.
        Workbook,
        // A document: .docx (a zip archive holding word/document.xml), .odt (a zip archive
        // whose mimetype entry names an OpenDocument text); one line per paragraph.
        Document,
    };

    Kind kind = Kind::Text;
    // The texts of anything but Text; nothing for Text.
    std::unique_ptr<CellText> text;

    // Whether the reading may yet refuse the file half way (a part past its bound, too many
    // cells): a workbook's or a document's, whose numbers are best held back until it has been
    // read through. A text's reading refuses nothing.
    bool mayRefuseHalfWay() const { return kind == Kind::Workbook || kind == Kind::Document; }
};

// The file fd (not taken over, to stay open while its texts are read; read with pread, so its
// offset is not moved), told by its bytes. What is no regular file is Text: a pipe is read as it
// streams. Throws WorkbookError for a file refused: a workbook or document that cannot be opened
// (a damaged archive, a part missing, a document type declaration), a zip archive of any other
// kind, a compound file that is no workbook (a Word 97 document), and any other file that holds
// a NUL byte in its first 64 KiB (a PDF, an image, a program): not a text, spreadsheet or
// document file.
FileText openFileText(int fd, const WorkbookLimits& limits = {}, const std::function<void()>& pace = {});

} // namespace tarvel::core
