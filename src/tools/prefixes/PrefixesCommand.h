// tarvel-prefixes: "import FILE [--db PATH]" merges a phone.dat or CSV file into myid.mdb,
// "stats [--db PATH]" prints the table's coverage, "forget PREFIX... | --empty [--db PATH]"
// removes records learned from the web.
#pragma once

#include <QStringList>

#include <ostream>

namespace tarvel::tools::prefixes {

// Runs the command line (arguments[0] the program) and returns the exit status
// (platform/ExitStatus.h). The report goes to out, a failure as one line to err. Needs the
// application object (the default database lies beside the executable).
int runPrefixesCommand(const QStringList& arguments, std::ostream& out, std::ostream& err);

} // namespace tarvel::tools::prefixes
