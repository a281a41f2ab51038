// Reading, format choice and the transaction around the merge.
#include "PrefixImport.h"

#include "CarrierNames.h"
#include "PhoneDat.h"
#include "PlaceNames.h"
#include "PrefixCsv.h"
#include "PrefixDatabase.h"

#include "core/table/PlaceText.h"

#include "tools/ExitStatus.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::tools::prefixes {

using platform::sqlite::Database;

namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::prefixes::PrefixImport)
};

// An open file descriptor, closed on the way out.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Which kind of thing that is not a regular file mode is, for the refusal.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return Texts::tr("a FIFO");
    }
    if (S_ISDIR(mode)) {
        return Texts::tr("a folder");
    }
    if (S_ISCHR(mode)) {
        return Texts::tr("a character device");
    }
    if (S_ISBLK(mode)) {
        return Texts::tr("a block device");
    }
    if (S_ISSOCK(mode)) {
        return Texts::tr("a socket");
    }
    return Texts::tr("of another kind");
}

ToolFailure notRegular(mode_t mode)
{
    return ToolFailure(tools::kExitData,
                       Texts::tr("the file is %1, not a regular file").arg(kindOf(mode)).toStdString());
}

ToolFailure tooLarge()
{
    return ToolFailure(
        tools::kExitData,
        Texts::tr("the file is larger than %1 MiB, the most an import reads").arg(kMaxImportBytes >> 20).toStdString());
}

ToolError systemError(const char* what, int error)
{
    return ToolError(Texts::tr(what).arg(QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

bool endsWithNoCase(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// Throws NamedPlaceError when the names of place (index into imported.places) as the table
// writes them break the name rule: a suffix the naming adds can take a name past the length.
void checkNamed(const ImportedPrefixes& imported, std::uint32_t place, const std::string& province,
                const std::string& city)
{
    const core::PlaceTextFault provinceFault = core::placeTextFault(province);
    const core::PlaceTextFault cityFault = core::placeTextFault(city);
    if (provinceFault == core::PlaceTextFault::None && cityFault == core::PlaceTextFault::None) {
        return;
    }
    const auto first = std::find_if(imported.prefixes.begin(), imported.prefixes.end(),
                                    [&](const ImportedPrefix& p) { return p.place == place; });
    const QString prefix = first == imported.prefixes.end() ? QString() : QString::number(first->prefix);
    // The readers let no control character through, and naming adds none.
    throw NamedPlaceError(
        (provinceFault != core::PlaceTextFault::None
             ? Texts::tr("prefix %1: the province, as the table writes it, is longer than %2 bytes "
                         "in GBK")
             : Texts::tr("prefix %1: the city, as the table writes it, is longer than %2 bytes in GBK"))
            .arg(prefix)
            .arg(core::kMaxPlaceTextGbkBytes)
            .toStdString());
}

} // namespace

std::string readFileBytes(const std::string& path)
{
    // A FIFO without a writer would keep an open for reading waiting for ever, and opening a
    // device can do things of its own: neither is opened when the name shows it.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw notRegular(info.st_mode);
    }
    // Without waiting, whatever the name has become since; what was opened is what is judged.
    Descriptor file;
    do {
        file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        throw systemError(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixImport", "cannot open the file: %1"),
                          errno);
    }
    if (::fstat(file.fd, &info) != 0) {
        throw systemError(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixImport", "cannot read the file: %1"),
                          errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw notRegular(info.st_mode);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes) {
        throw tooLarge();
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    while (true) {
        // O_NONBLOCK means nothing to a regular file: a read waits for the disk as usual.
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixImport", "cannot read the file: %1"),
                              errno);
        }
        if (got == 0) {
            break;
        }
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxImportBytes) {
            throw tooLarge();
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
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

MergeCounts mergeIntoDatabase(ImportedPrefixes imported, const std::string& dbPath)
{
    std::unique_ptr<Database> file = openDatabase(dbPath, Database::Access::ReadWrite);
    // A small page cache. The pages an import adds lie past the file's old end, need no journal
    // and are written out as the cache fills; a cache that held the whole table doubled what a
    // file of a million new places costs in memory, for no time saved.
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot size the page cache"),
           [&] { file->execute("pragma cache_size = -16384"); });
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
    std::array<std::string, 9> carriers;
    for (int type = 1; type <= 8; ++type) {
        carriers[static_cast<std::size_t>(type)] = carrierName(type);
    }
    std::vector<std::uint32_t> textsOfPlace;
    textsOfPlace.reserve(imported.places.size());
    for (std::size_t i = 0; i < imported.places.size(); ++i) {
        const ImportedPlace& place = imported.places[i];
        const std::string province = names.province(imported.province(place));
        const std::string city = names.city(province, imported.city(place));
        checkNamed(imported, static_cast<std::uint32_t>(i), province, city);
        textsOfPlace.push_back(
            table->texts().intern(TableTextsView{province, city, carriers[static_cast<std::size_t>(place.type)]}));
    }
    std::vector<FilePrefix> prefixes;
    prefixes.reserve(imported.prefixes.size());
    for (const ImportedPrefix& entry : imported.prefixes) {
        prefixes.push_back(FilePrefix{entry.prefix, textsOfPlace[entry.place]});
    }
    // The file's names are in the table's pool now: what the merge adds to memory fits where
    // they were.
    imported = ImportedPrefixes();
    textsOfPlace = {};

    const MergePlan plan = planMerge(records, prefixes, table->texts());
    records = {};
    prefixes = {};
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "the database failed"),
           [&] { table->apply(plan.removed, plan.inserted); });
    inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot commit the changes"),
           [&] { transaction->commit(); });
    return plan.counts;
}

} // namespace tarvel::tools::prefixes
