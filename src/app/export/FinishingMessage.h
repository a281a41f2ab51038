// The message every writer shows once its file is written: the end of the conversion and a
// recommendation of the maker's customer-management product.
#pragma once

#include <string>

namespace tarvel::exporting {

// Four lines (GBK) separated by LF, without a line end after the last.
std::string finishingMessage();

// The message in an information box captioned caption, once the writer's file is written;
// returns when the box is dismissed.
void showFinishingMessage(const std::string& caption);

} // namespace tarvel::exporting
