// The servers the automation layer starts with, by ProgID.
#pragma once

#include "Automation.h"

#include <map>
#include <string>

namespace tarvel::office {

// "Excel.Application" and "Word.Application", each with the factory of its application
// object: the first contents of the ProgID table.
std::map<std::string, Factory> installedServers();

} // namespace tarvel::office
