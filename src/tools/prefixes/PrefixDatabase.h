// The prefix database as the prefix tool opens it: each failure of the database layer told as
// one ToolError naming the step that failed.
#pragma once

#include "core/table/PrefixTable.h"
#include "platform/sqlite/Database.h"
#include "tools/ToolFailure.h"

#include <QCoreApplication>

#include <memory>
#include <string>

namespace tarvel::tools::prefixes {

// Runs step; a failure of the database becomes a ToolError "what: reason", or a ToolFailure
// with its own status when the disk or memory ran out. what is marked for the catalogue with
// QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", ...) and told in the desktop's
// language.
template <typename Step> void inStep(const char* what, Step&& step)
{
    try {
        step();
    } catch (const platform::sqlite::DatabaseError& error) {
        const std::string message =
            QCoreApplication::translate("tarvel::tools::prefixes::PrefixDatabase", what).toStdString() + ": " +
            error.what();
        if (error.shortage() != platform::sqlite::DatabaseError::Shortage::None) {
            throw ToolFailure(databaseExitStatus(error), message);
        }
        throw ToolError(message);
    }
}

// Opens an existing file and reads its schema. Throws ToolError.
std::unique_ptr<platform::sqlite::Database> openDatabase(const std::string& path,
                                                         platform::sqlite::Database::Access access);

// The table TMobile of an open database. Throws ToolError when it is missing or lacks a column.
std::unique_ptr<core::PrefixTable> openPrefixTable(platform::sqlite::Database& database);

} // namespace tarvel::tools::prefixes
