// The window's data folder rule, its GBK error turned into the tools' one-line failure.
#include "DefaultDatabase.h"

#include "ExitStatus.h"
#include "ToolFailure.h"

#include "core/DataFolder.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

namespace tarvel::tools {

std::string defaultDatabase()
{
    try {
        return QFile::encodeName(core::dataFolder() + QStringLiteral("myid.mdb")).toStdString();
    } catch (const platform::Error& error) {
        throw ToolFailure(kExitIo, platform::gbk::toUtf8(error.what()));
    }
}

} // namespace tarvel::tools
