// The Word server's document written as RTF: the text the writer makes, and the file
// SaveAs leaves.
#pragma once

#include "WordDocument.h"

#include <QString>

#include <string>

namespace tarvel::office {

// The document as RTF: GBK code page declared, every non-ASCII character as a \uN? escape,
// each table row with its cells' widths and shading.
std::string writeRtf(const WordDocumentModel& document);

// Writes writeRtf(document) to fileName. Throws Error when the file cannot be written.
void saveRtf(const WordDocumentModel& document, const QString& fileName);

} // namespace tarvel::office
