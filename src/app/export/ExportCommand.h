// The three export commands of the main window: ask for a file name proposing the command's
// default, hand the list to the writer, then have the shell open the file.
#pragma once

#include <QString>

namespace tarvel::platform {
class ListView;
class SaveDialog;
} // namespace tarvel::platform

namespace tarvel::exporting {

// True when it wrote the file.
using ListWriter = bool (*)(platform::ListView& view, const QString& fileName);

// Proposes defaultName in dialog every time. On cancel nothing happens; otherwise writer
// gets the chosen name and, once it has returned, the shell opens exactly that name. An
// error of the writer leaves this function and nothing is opened. A file written holds the
// list as it was when the export began: unless the rows changed meanwhile, the list counts
// as saved.
void runExportCommand(platform::SaveDialog& dialog, platform::ListView& view, const QString& defaultName,
                      ListWriter writer);

// "csv", "excel" and "Word", with their default names and writers.
void exportCsv(platform::SaveDialog& dialog, platform::ListView& view);
// 导出 CSV (UTF-8): the csv command's file in UTF-8 with a byte-order mark.
void exportCsvUtf8(platform::SaveDialog& dialog, platform::ListView& view);
void exportExcel(platform::SaveDialog& dialog, platform::ListView& view);
void exportDoc(platform::SaveDialog& dialog, platform::ListView& view);

} // namespace tarvel::exporting
