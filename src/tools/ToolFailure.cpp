// Messages of the system's own failures, as the tools print them.
#include "ToolFailure.h"

#include <cstring>

namespace tarvel::tools {

std::string systemReason(const std::string& name, int error)
{
    return name + ": " + std::strerror(error);
}

} // namespace tarvel::tools
