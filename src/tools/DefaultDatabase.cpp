// The window's data folder rule, its GBK error turned into the tools' one-line failure: a copy
// that is no database is the database's failure, anything else about the folder the disk's.
#include "DefaultDatabase.h"

#include "ExitStatus.h"
#include "ToolFailure.h"

#include "core/table/DataFolder.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>

namespace tarvel::tools {

std::string defaultDatabase()
{
    try {
        return QFile::encodeName(core::dataFolder() + QStringLiteral("myid.mdb")).toStdString();
    } catch (const core::SeedMergeError& error) {
        // The copy is there but cannot be read as a database: the same status as --db gives it.
        throw ToolFailure(databaseExitStatus(error.cause()), platform::gbk::toUtf8(error.what()));
    } catch (const platform::Error& error) {
        throw ToolFailure(kExitIo, platform::gbk::toUtf8(error.what()));
    }
}

} // namespace tarvel::tools
