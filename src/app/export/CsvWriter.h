// ListView2csv: the result list as a comma-separated GBK file, built in memory, written in
// one piece, then announced by the finishing message.
#pragma once

#include <QString>
#include <string>

namespace tarvel::platform {
class ListModel;
class ListView;
} // namespace tarvel::platform

namespace tarvel::exporting {

// Appends the file's bytes to sink: the header line of the column captions, then one line
// per row at the positions below the row count found at the start, each read when its turn
// comes. Lets messages through after every row; a position that the list no longer has
// (rows deleted meanwhile) ends the rows there.
void buildCsv(const platform::ListModel& list, std::string& sink);

// Builds the file for the list of view, saves it as fileName (created or replaced, whole or
// not at all: platform::saveFile), then shows the finishing message captioned "ListView2csv"
// and waits until it is dismissed. Throws platform::Error, before any message, when the file
// cannot be written; returns true.
bool ListView2csv(platform::ListView& view, const QString& fileName);

// The same file in UTF-8 behind a byte-order mark, which Excel takes as UTF-8 (LibreOffice's
// import dialog knows UTF-8 by the text); the same finishing message.
bool ListView2csvUtf8(platform::ListView& view, const QString& fileName);

} // namespace tarvel::exporting
