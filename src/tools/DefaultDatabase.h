// The database the tools use when --db names none: the one the window uses, by the same rule.
#pragma once

#include <string>

namespace tarvel::tools {

// The path of myid.mdb in core::dataFolder(), as the system spells it. Throws ToolFailure
// (input/output status) when the user's copy cannot be made.
std::string defaultDatabase();

} // namespace tarvel::tools
