// The Word server's document written as RTF: the text the writer makes, and the file
// SaveAs leaves.
#pragma once

#include "WordDocument.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace tarvel::office {

// The document as RTF: GBK code page and the page declared, every non-ASCII character as a
// \uN? escape, each table row with its cells' widths (within the page's margins) and shading.
// Handed to sink in pieces of about a megabyte.
void writeRtf(const WordDocumentModel& document, const std::function<void(std::string_view)>& sink);
std::string writeRtf(const WordDocumentModel& document);

// Saves writeRtf(document) as fileName, whole or not at all (platform::saveFile). Throws Error
// when the file cannot be written.
void saveRtf(const WordDocumentModel& document, const QString& fileName);

} // namespace tarvel::office
