// The installed servers: the one place that names them, so that the automation layer
// knows none.
#include "ProgIds.h"

#include "ExcelServer.h"
#include "WordServer.h"

namespace tarvel::office {

std::map<std::string, Factory> installedServers()
{
    return {
        {"Excel.Application", createExcelApplication},
        {"Word.Application", createWordApplication},
    };
}

} // namespace tarvel::office
