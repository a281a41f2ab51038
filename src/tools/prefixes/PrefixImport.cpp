// Reading, format choice and the transaction around the merge.
#include "PrefixImport.h"

#include "CarrierNames.h"
#include "PhoneDat.h"
#include "PlaceNames.h"
#include "PrefixCsv.h"
#include "PrefixDatabase.h"

#include "tools/ExitStatus.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace tarvel::tools::prefixes {

using platform::sqlite::Database;

namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::prefixes::PrefixImport)
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool endsWithNoCase(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

} // namespace

std::string readFileBytes(const std::string& path)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        const int error = errno;
        throw ToolError(
            Texts::tr("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(error))).toStdString());
    }
    const auto tooLarge = [] {
        return ToolFailure(tools::kExitData, Texts::tr("the file is larger than %1 MiB, the most an import reads")
                                                 .arg(kMaxImportBytes >> 20)
                                                 .toStdString());
    };
    std::string bytes;
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes) {
            throw tooLarge();
        }
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // A pipe, or a file that grows while it is read, is held to the same limit.
        if (bytes.size() + got > kMaxImportBytes) {
            throw tooLarge();
        }
        bytes.append(buffer, got);
    }
    if (std::ferror(file.get()) != 0) {
        const int error = errno;
        throw ToolError(
            Texts::tr("cannot read the file: %1").arg(QString::fromLocal8Bit(std::strerror(error))).toStdString());
    }
    return bytes;
}

ImportedPrefixes parsePrefixFile(const std::string& fileName, std::string_view bytes)
{
    if (endsWithNoCase(fileName, ".csv")) {
        return parsePrefixCsv(bytes);
    }
    return fromPhoneDat(parsePhoneDat(bytes));
}

MergeCounts mergeIntoDatabase(const ImportedPrefixes& imported, const std::string& dbPath)
{
    std::unique_ptr<Database> file = openDatabase(dbPath, Database::Access::ReadWrite);
    // The whole table's pages fit in memory: without room for them SQLite spills changed
    // pages to the file over and over inside the one transaction.
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot size the page cache"),
           [&] { file->execute("pragma cache_size = -262144"); });
    // Each statement that fires the R*Tree's triggers keeps an undo journal of its own; on
    // disk that is a write per page touched, hundreds of thousands for a large file.
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot keep temporary data in memory"),
           [&] { file->execute("pragma temp_store = memory"); });
    std::unique_ptr<core::PrefixTable> table = openPrefixTable(*file);
    std::optional<Database::Transaction> transaction;
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot start a transaction"),
           [&] { transaction.emplace(*file); });
    std::vector<TableRecord> records;
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "the database failed"),
           [&] { records = table->readRecords(); });

    const PlaceNames names(table->places());
    std::vector<std::uint32_t> textsOfPlace;
    textsOfPlace.reserve(imported.places.size());
    for (const ImportedPlace& place : imported.places) {
        const std::string province = names.province(place.province);
        const std::string city = names.city(province, place.city);
        textsOfPlace.push_back(table->texts().intern(TableTexts{province, city, carrierName(place.type)}));
    }
    std::vector<FilePrefix> prefixes;
    prefixes.reserve(imported.prefixes.size());
    for (const ImportedPrefix& entry : imported.prefixes) {
        prefixes.push_back(FilePrefix{entry.prefix, textsOfPlace[entry.place]});
    }

    const MergePlan plan = planMerge(records, prefixes, table->texts());
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "the database failed"),
           [&] { table->apply(plan.removed, plan.inserted); });
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot commit the changes"),
           [&] { transaction->commit(); });
    return plan.counts;
}

} // namespace tarvel::tools::prefixes
