// Numbers from files: those named on the command line, dropped on the input list or chosen by
// 打开…, taken out by the clipboard import's rule and appended to the input list.
#pragma once

#include <QStringList>

class QWidget;

namespace tarvel::platform {
class LineMemo;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::import {

// Scans each file in turn, straight from the disk (the clipboard's scratch file is not
// touched), appending every 11-digit number to memo. Each file is told by its bytes, whatever
// its name (core/extract/FileText.h): a workbook's cells (.xlsx, .xls, .ods), a document's
// paragraphs (.docx, .odt), a text in UTF-16 as the text it is, any other text as its bytes
// are. A file that cannot be read (missing, a folder, a FIFO or a device, a workbook or
// document refused: a damaged archive, a part unpacking past its bound, over 10 million cells,
// a document type declaration; any other file holding a NUL byte in its first 64 KiB: not a
// text, spreadsheet or document file) is skipped; a refused workbook or document adds nothing.
// At the end the status panel shows "完成! 添加 N 个号码,来自 M 个文件" (the numbers added, the
// files read), and one platform::Error names every file skipped. Reading stopped by
// stopReadingFiles() ends at the next pass of the window's messages: the numbers read so far
// stay (a workbook's or document's too), the files after it are not read, and the status
// panel shows "已停止: 添加 N 个号码".
void importFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar, const QStringList& paths);

// Whether importFiles is reading files, from a pass of the window's messages it lets through.
bool readingFiles();
// Asks the reading under way, if any, to stop at its next pass.
void stopReadingFiles();

// The name filters 打开… offers: the kinds of file read, then every file. Only a filter: the
// files chosen are known by their bytes all the same.
QStringList fileFilters();

// Lets memo take files dropped on it: their numbers are imported as above. Other drops
// (text) are left to the memo.
void acceptDroppedFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar);

} // namespace tarvel::import
