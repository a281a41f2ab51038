// The clipboard import behind the main window's "剪贴板" button: the clipboard's text goes to
// the scratch file "ClipboardTel.htm" and an extractor is started on it.
#pragma once

#include <string>

namespace tarvel::platform {
class LineMemo;
class StatusPanels;
} // namespace tarvel::platform

namespace tarvel::import {

// The scratch file's full path as the system spells it: the executable's folder and
// "ClipboardTel.htm".
std::string clipboardScratchFile();

// Writes the clipboard's text (GBK) to the scratch file and starts GetTheMail on it, which
// appends the 11-digit runs to memo and reports in statusBar. Returns without waiting.
// Throws platform::Error when the file cannot be written, or the name holds a symbolic link
// or anything but a regular file; no extractor is started then.
void importClipboard(platform::LineMemo& memo, platform::StatusPanels& statusBar);

} // namespace tarvel::import
