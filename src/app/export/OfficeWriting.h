// What the two Office writers share: their opening (the server started, the list's columns
// and font read) and the list as they hand it over.
#pragma once

#include "office/Automation.h"

#include <optional>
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

// A writer's server: its ProgID, the error box's text (UTF-8) when it cannot be started, and
// the caption of that box and of the finishing message.
struct OfficeServer {
    const char* progId;
    const char* notInstalled;
    const char* caption;
};

// What a writer has in hand after its opening.
struct OfficeStart {
    office::Dispatch server;
    std::vector<ListColumn> columns;
    ListFont font;
};

// Starts the server, then reads the columns and the font of view. When the server cannot be
// started, shows its error box and answers nothing.
std::optional<OfficeStart> startOffice(const platform::ListView& view, const OfficeServer& server);

} // namespace tarvel::exporting
