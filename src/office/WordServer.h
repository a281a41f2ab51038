// "Word.Application" of the automation layer: a document model that holds the selection's
// font and the tables the calls build, and writes them as RTF on SaveAs.
#pragma once

#include <memory>

namespace tarvel::office {

class Object;

// A new application object with no document, invisible.
std::shared_ptr<Object> createWordApplication();

} // namespace tarvel::office
