// The data folder's rule, the atomic first copy (a temporary file linked into place, so two
// programs starting together never overwrite each other's copy; locked while it is made, so
// that the copies of programs that ended half-way can be told apart and removed) and the seed
// merge.
#include "DataFolder.h"

#include "PrefixTable.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tarvel::core {
namespace {

constexpr const char* kDatabaseName = "myid.mdb";
// The window or a tool may be storing a web answer in the copy while another one merges.
constexpr int kBusyTimeoutMs = 10000;
constexpr std::int64_t kFirstPrefix = 1000000;
constexpr std::int64_t kLastPrefix = 1999999;

// The window's error box and the tools' failure line tell these in the desktop's language.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::DataFolder)
};

// message names the path as %1 and the system's reason as %2.
[[noreturn]] void fail(const QString& message, const QString& path, int error)
{
    throw platform::Error(platform::gbk::fromUnicode(message.arg(path, QString::fromLocal8Bit(std::strerror(error)))));
}

QString userDataFolder()
{
    // $XDG_DATA_HOME, or ~/.local/share; a relative XDG_DATA_HOME is to be ignored, as the XDG
    // base directory rules say (it would name a folder below wherever the program was started).
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = dataHome.startsWith(u'/') ? dataHome : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tarvel/");
}

bool isOwnFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0 &&
           QFileInfo::exists(folder + QLatin1String(kDatabaseName));
}

void makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(folder)) {
        const int error = errno;
        fail(Texts::tr("Cannot create the data folder %1: %2"), folder, error);
    }
    ::chmod(path.constData(), 0700);
}

// The temporary copies of the seed are named so, and locked (flock) by their maker from their
// creation until they are in place or removed.
const char kTemporaryPattern[] = ".myid.mdb.XXXXXX";

// Copies the seed under a temporary name in the folder and links it into place unless a copy
// is there already: a copy is never replaced. The temporary file is locked until it is
// removed, so that removeUnheldTemporaries in another program leaves it alone.
void copySeed(const QString& seed, const QString& folder)
{
    const QString target = folder + QLatin1String(kDatabaseName);
    platform::AtomicFile::Options options;
    options.placing = platform::AtomicFile::Placing::KeepExisting;
    options.lock = true;
    options.temporary = QFile::encodeName(folder).toStdString() + kTemporaryPattern;
    std::optional<platform::AtomicFile> copy;
    try {
        copy.emplace(QFile::encodeName(target).toStdString(), options);
    } catch (const std::system_error& error) {
        fail(Texts::tr("Cannot copy the prefix table into %1: %2"), folder, error.code().value());
    }
    QFile in(seed);
    if (!in.open(QIODevice::ReadOnly)) {
        const int error = errno;
        fail(Texts::tr("Cannot copy the prefix table %1: %2"), seed, error);
    }
    try {
        char buffer[1 << 16];
        qint64 got = 0;
        while ((got = in.read(buffer, sizeof buffer)) > 0) {
            copy->write(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        if (got != 0) {
            throw std::system_error(errno, std::generic_category());
        }
        copy->close();
    } catch (const std::system_error& error) {
        fail(Texts::tr("Cannot write the copy of the prefix table in %1: %2"), folder, error.code().value());
    }
    try {
        copy->place();
    } catch (const std::system_error& error) {
        fail(Texts::tr("Cannot put the copy of the prefix table in place as %1: %2"), target, error.code().value());
    }
}

} // namespace

QString installedSeed()
{
    return QDir::cleanPath(platform::applicationFolder() + QStringLiteral("../share/tarvel/") +
                           QLatin1String(kDatabaseName));
}

QString dataFolder()
{
    QString programFolder = platform::applicationFolder();
    if (isOwnFolder(programFolder)) {
        return programFolder;
    }
    const QString seed = installedSeed();
    QString userFolder = userDataFolder();
    const QString copy = userFolder + QLatin1String(kDatabaseName);
    if (!QFileInfo::exists(seed)) {
        // Not an installed program: a build or a copy whose table is missing, which Start
        // reports as it always has.
        return programFolder;
    }
    makePrivateFolder(userFolder);
    // The copies of programs that ended while they copied the seed (9 MB each).
    platform::removeUnheldTemporaries(QFile::encodeName(userFolder).toStdString(), kTemporaryPattern);
    if (!QFileInfo::exists(copy)) {
        copySeed(seed, userFolder);
    }
    try {
        mergeSeed(QFile::encodeName(seed).toStdString(), QFile::encodeName(copy).toStdString());
    } catch (const platform::sqlite::DatabaseError& error) {
        throw SeedMergeError(
            platform::gbk::fromUnicode(
                Texts::tr("Cannot bring %1 up to %2: %3").arg(copy, seed, QString::fromUtf8(error.what()))),
            error);
    }
    return userFolder;
}

SeedMerge mergeSeed(const std::string& seedPath, const std::string& copyPath)
{
    using platform::sqlite::Database;
    Database seed(seedPath, Database::Access::ReadOnly, kBusyTimeoutMs);
    const int seedVersion = seed.userVersion();
    Database copy(copyPath, Database::Access::ReadWrite, kBusyTimeoutMs);
    SeedMerge result;
    if (copy.userVersion() == seedVersion) {
        return result;
    }
    Database::Transaction transaction(copy);
    // Another program may have merged while this one waited for the lock.
    if (copy.userVersion() == seedVersion) {
        return result;
    }
    PrefixTable copyTable(copy);
    std::vector<bool> held(static_cast<std::size_t>(kLastPrefix - kFirstPrefix + 1), false);
    for (const TableRecord& record : copyTable.readRecords()) {
        if (!record.isRange) {
            continue;
        }
        for (std::int64_t p = std::max(record.hb, kFirstPrefix); p <= std::min(record.he, kLastPrefix); ++p) {
            held[static_cast<std::size_t>(p - kFirstPrefix)] = true;
        }
    }
    PrefixTable seedTable(seed);
    std::vector<NewRange> added;
    for (const TableRecord& record : seedTable.readRecords()) {
        if (!record.isRange) {
            continue;
        }
        const std::uint32_t texts = copyTable.texts().intern(seedTable.texts().at(record.texts));
        std::int64_t runStart = -1;
        const std::int64_t last = std::min(record.he, kLastPrefix);
        for (std::int64_t p = std::max(record.hb, kFirstPrefix); p <= last + 1; ++p) {
            const bool missing = p <= last && !held[static_cast<std::size_t>(p - kFirstPrefix)];
            if (missing && runStart < 0) {
                runStart = p;
            } else if (!missing && runStart >= 0) {
                added.push_back(NewRange{runStart, p - 1, texts});
                runStart = -1;
            }
        }
    }
    copyTable.apply({}, added);
    copy.setUserVersion(seedVersion);
    transaction.commit();
    result.merged = true;
    result.addedRanges = static_cast<long long>(added.size());
    return result;
}

} // namespace tarvel::core
