// Numbers from text files: those named on the command line and those dropped on the input
// list, taken out by the clipboard import's rule and appended to the input list.
#pragma once

#include <QStringList>

class QWidget;

namespace tarvel::platform {
class LineMemo;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::import {

// Scans each file in turn, straight from the disk (the clipboard's scratch file is not
// touched), appending every 11-digit number to memo. A file that cannot be read (missing, a
// folder, a FIFO or a device) is skipped; afterwards one platform::Error names every such file.
void importFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar, const QStringList& paths);

// Lets memo take text files dropped on it: their numbers are imported as above. Other drops
// (text) are left to the memo.
void acceptDroppedFiles(platform::LineMemo& memo, platform::StatusPanels& statusBar);

} // namespace tarvel::import
