// The forum command: the result list rendered as the HTML table, then the forum window shown
// modally to post it.
#pragma once

#include <string>

class QWidget;
class TFBBS;

namespace tarvel::platform {
class ListModel;
}

namespace tarvel::forum {

// Disables button, renders rows into postHtml and, when the list holds a row, shows forum
// modally with postHtml and lastPostedHtml as its tables; then enables button again.
void publishToForum(QWidget& button, const platform::ListModel& rows, std::string& postHtml,
                    std::string& lastPostedHtml, TFBBS* forum);

} // namespace tarvel::forum
