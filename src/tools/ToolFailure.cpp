// Messages of the system's own failures, as the tools print them.
#include "ToolFailure.h"

#include "ExitStatus.h"
#include "platform/sqlite/Database.h"

#include <cstring>

namespace tarvel::tools {

std::string systemReason(const std::string& name, int error)
{
    return name + ": " + std::strerror(error);
}

int databaseExitStatus(const platform::sqlite::DatabaseError& error)
{
    using Shortage = platform::sqlite::DatabaseError::Shortage;
    switch (error.shortage()) {
    case Shortage::Memory:
        return kExitMemory;
    case Shortage::Disk:
        return kExitIo;
    case Shortage::None:
        break;
    }
    return kExitDatabase;
}

} // namespace tarvel::tools
