// ListView2Excel: the result list as a workbook built cell by cell through "Excel.Application",
// and the reading of the list's columns and font that both Office writers share.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace tarvel::platform {
class ListView;
}

namespace tarvel::exporting {

// A column of the list as the Office writers hand it over: caption (GBK), width in pixels.
struct ListColumn {
    std::string caption;
    int width;
};

// The list's font as the Office writers hand it over: size in whole points, face (GBK).
struct ListFont {
    int size;
    std::string name;
};

std::vector<ListColumn> listColumns(const platform::ListView& view);
ListFont listFont(const platform::ListView& view);

// The width the writers use for column i (0-based): the list's, or 100 pixels when the list
// has no such column.
int columnWidthOr100(const std::vector<ListColumn>& columns, size_t i);

// Starts Excel, fills a new workbook with the header row and the rows at the positions
// below the row count found before them (a position the list no longer has ends the rows),
// has Excel save it as fileName and quit, then shows the finishing message captioned
// "ListView2Excel". When Excel cannot be started it shows its error box and returns
// normally; a failing automation call throws platform::Error and nothing more is done.
void ListView2Excel(platform::ListView& view, const QString& fileName);

} // namespace tarvel::exporting
