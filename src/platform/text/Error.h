// The one exception type of the project: a message text in the system's GBK bytes.
// The application object shows it; places that swallow failures catch it by name.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvel::platform {

class Error : public std::runtime_error {
public:
    // message: GBK bytes, as every text inside the system.
    explicit Error(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace tarvel::platform
