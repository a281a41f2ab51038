// The Excel server's workbook written as an Office Open XML file through libxlsxwriter;
// only this pair sees the library.
#pragma once

#include "ExcelWorkbook.h"

#include <string>

namespace tarvel::office::excel {

// Writes every sheet, texts as texts, to fileName (GBK). Throws Error when the file cannot
// be written.
void writeWorkbook(const Workbook& book, const std::string& fileName);

} // namespace tarvel::office::excel
