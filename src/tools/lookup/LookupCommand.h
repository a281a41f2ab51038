// tarvel-lookup: the command line read, the database and inputs opened, the run made, and
// every failure turned into one line on standard error and its exit status.
#pragma once

#include <QStringList>

namespace tarvel::tools::lookup {

// Runs the command with arguments (the program name first); returns the exit status.
int runLookupCommand(const QStringList& arguments);

} // namespace tarvel::tools::lookup
