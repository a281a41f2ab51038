// The command-line tools' own errors. Their messages are UTF-8 (the terminal's text), unlike
// platform::Error, whose message is the window's GBK.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvel::platform::sqlite {
class DatabaseError;
}

namespace tarvel::tools {

// A fault the tool's own code found (a malformed data file, an unreadable input); the command
// decides which exit status it ends with.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// A failure that ends a run: the one-line message (naming the file and the reason) and the
// exit status it ends with.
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

// The status a failure of the database ends with: a full disk is an I/O failure and no memory
// is memory's, whatever statement met them; anything else is the database's.
int databaseExitStatus(const platform::sqlite::DatabaseError& error);

} // namespace tarvel::tools
