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
// touched), appending every 11-digit number to memo: the cells' texts of an .xlsx workbook
// (known by its bytes, whatever its name), any other file as text. A file that cannot be read
// (missing, a folder, a FIFO or a device, a workbook refused: a damaged archive, a part
// unpacking past 64 MiB, over 10 million cells, a document type declaration) is skipped; a
// refused workbook adds nothing. At the end the status panel shows "完成! 添加 N 个号码,来自 M
// 个文件" (the numbers added, the files read), and one platform::Error names every file skipped.
void importFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar, const QStringList& paths);

// Lets memo take files dropped on it: their numbers are imported as above. Other drops
// (text) are left to the memo.
void acceptDroppedFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar);

} // namespace tarvel::import
