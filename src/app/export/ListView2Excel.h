// ListView2Excel: the result list as a workbook built cell by cell through "Excel.Application".
#pragma once

#include <QString>

namespace tarvel::platform {
class ListView;
}

namespace tarvel::exporting {

// Starts Excel, fills a new workbook with the header row and the rows at the positions
// below the row count found before them (a position the list no longer has ends the rows),
// has Excel save it as fileName and quit, then shows the finishing message captioned
// "ListView2Excel". When Excel cannot be started it shows its error box and returns false;
// a failing automation call throws platform::Error and nothing more is done. True once the
// workbook is saved.
bool ListView2Excel(platform::ListView& view, const QString& fileName);

} // namespace tarvel::exporting
