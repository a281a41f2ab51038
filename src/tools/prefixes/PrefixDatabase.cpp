// Opening the database for the import and the statistics.
#include "PrefixDatabase.h"

namespace tarvel::tools::prefixes {
namespace {

// The window or a lookup may be storing a web answer at this moment, or another import may be
// writing: wait as long as a web answer waits for us.
constexpr int kBusyTimeoutMs = 10000;

} // namespace

std::unique_ptr<platform::sqlite::Database> openDatabase(const std::string& path,
                                                         platform::sqlite::Database::Access access)
{
    std::unique_ptr<platform::sqlite::Database> database;
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot open the database"),
           [&] { database = std::make_unique<platform::sqlite::Database>(path, access, kBusyTimeoutMs); });
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot read the database"),
           [&] { database->readSchema(); });
    return database;
}

std::unique_ptr<core::PrefixTable> openPrefixTable(platform::sqlite::Database& database)
{
    try {
        return std::make_unique<core::PrefixTable>(database);
    } catch (const platform::sqlite::DatabaseError& error) {
        if (error.shortage() != platform::sqlite::DatabaseError::Shortage::None) {
            throw ToolFailure(databaseExitStatus(error), error.what());
        }
        throw ToolError(error.what());
    }
}

} // namespace tarvel::tools::prefixes
