// "Excel.Application" of the automation layer: a workbook model that holds what the calls
// build and writes it as an Office Open XML workbook on SaveAs.
#pragma once

#include <memory>

namespace tarvel::office {

class Object;

// A new application object with no workbook, invisible.
std::shared_ptr<Object> createExcelApplication();

} // namespace tarvel::office
