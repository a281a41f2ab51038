// The database the tools use when --db names none: the one the window uses, by the same rule.
#pragma once

#include <string>

namespace tarvel::tools {

// The path of myid.mdb in core::dataFolder(), as the system spells it. Throws ToolFailure:
// input/output status when the user's folder or copy cannot be made, the database's (as
// databaseExitStatus gives it) when the copy cannot be read or brought up to the seed.
std::string defaultDatabase();

} // namespace tarvel::tools
