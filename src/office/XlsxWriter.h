// The Excel server's workbook written as an Office Open XML file through libxlsxwriter;
// only this pair sees the library.
#pragma once

#include "ExcelWorkbook.h"

#include <QString>

namespace tarvel::office::excel {

// Writes every sheet, texts as texts, to fileName, whole or not at all (platform::saveFile).
// Throws Error, with the reason in words, when the file cannot be written.
void writeWorkbook(const Workbook& book, const QString& fileName);

} // namespace tarvel::office::excel
