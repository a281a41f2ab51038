// No compound file is read yet.
#include "XlsText.h"

namespace tarvel::core {

std::unique_ptr<XlsText> XlsText::open(int, const WorkbookLimits&, const std::function<void()>&)
{
    return nullptr;
}

} // namespace tarvel::core
