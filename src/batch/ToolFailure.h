// A failure that ends a command-line run: the one-line message (UTF-8, naming the file and
// the reason) and the exit status it ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvel::batch {

class ToolFailure : public std::runtime_error {
public:
    ToolFailure(int status, const std::string& message)
        : std::runtime_error(message)
        , m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status;
};

// "name: reason" with the reason of errno.
std::string systemReason(const std::string& name, int error);

} // namespace tarvel::batch
