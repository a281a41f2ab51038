// ListView2Doc: the result list as a document holding one table, built cell by cell through
// an invisible "Word.Application".
#pragma once

#include <QString>

namespace tarvel::platform {
class ListView;
}

namespace tarvel::exporting {

// Starts Word, inserts a table of max(rows + 1, 2) by max(columns, 1) cells at the selection
// of a new document, fills the shaded header row and the rows at the positions below the row
// count found before them (a position the list no longer has ends the rows, leaving the
// table's remaining rows empty), has Word save the document as fileName, close it and quit,
// then shows the finishing message captioned "ListView2Doc". When Word cannot be started it
// shows its error box and returns false; a failing automation call throws platform::Error
// and nothing more is done. True once the document is saved.
bool ListView2Doc(platform::ListView& view, const QString& fileName);

} // namespace tarvel::exporting
