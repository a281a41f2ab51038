// Options, the order of the import's steps and the exit status each failure gets.
#include "PrefixesCommand.h"

#include "PrefixDatabase.h"
#include "PrefixImport.h"
#include "PrefixStats.h"

#include "tools/DefaultDatabase.h"
#include "tools/ExitStatus.h"
#include "tools/ToolFailure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <new>

namespace tarvel::tools::prefixes {
namespace {

constexpr const char* kProgram = "tarvel-prefixes";

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

int failure(std::ostream& err, int status, const std::string& subject, const std::string& reason)
{
    err << kProgram << ": " << (subject.empty() ? "" : subject + ": ") << reason << '\n';
    return status;
}

int runImport(const std::string& filePath, const std::string& dbPath, std::ostream& out, std::ostream& err)
{
    std::string bytes;
    try {
        bytes = readFileBytes(filePath);
    } catch (const ToolError& e) {
        return failure(err, tools::kExitIo, filePath, e.what());
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), filePath, std::string(f.what()) + "; nothing was changed");
    }
    ImportedPrefixes imported;
    try {
        imported = parsePrefixFile(filePath, bytes);
    } catch (const ToolError& e) {
        return failure(err, tools::kExitData, filePath, std::string(e.what()) + "; nothing was changed");
    }
    MergeCounts counts;
    try {
        counts = mergeIntoDatabase(imported, dbPath);
    } catch (const ToolError& e) {
        return failure(err, tools::kExitDatabase, dbPath, std::string(e.what()) + "; nothing was changed");
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), dbPath, std::string(f.what()) + "; nothing was changed");
    }
    out << filePath << ": " << imported.description << ", "
        << groupedDigits(static_cast<long long>(imported.prefixes.size())) << " prefixes merged into " << dbPath << '\n'
        << "added: " << groupedDigits(counts.added) << " prefixes the table did not hold\n"
        << "changed: " << groupedDigits(counts.changed) << " prefixes now with the file's province, city or type\n"
        << "unchanged: " << groupedDigits(counts.unchanged) << " prefixes the table already held as the file has them\n"
        << "kept: " << groupedDigits(counts.kept) << " prefixes the file does not hold, with their records ("
        << groupedDigits(counts.keptWeb) << " of them learned from the web)\n"
        << "ranges: " << groupedDigits(counts.rangesBefore) << " before, " << groupedDigits(counts.rangesAfter)
        << " after\n";
    return tools::kExitOk;
}

int runStats(const std::string& dbPath, std::ostream& out, std::ostream& err)
{
    std::string report;
    try {
        const auto file = openDatabase(dbPath, platform::sqlite::Database::Access::ReadOnly);
        const auto table = openPrefixTable(*file);
        std::vector<TableRecord> records;
        inStep("the database failed", [&] { records = table->readRecords(); });
        report = formatStats(computeStats(records, table->texts()), dbPath);
    } catch (const ToolError& e) {
        return failure(err, tools::kExitDatabase, dbPath, e.what());
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), dbPath, f.what());
    }
    out << report;
    return tools::kExitOk;
}

int runCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Merges public prefix data into Tarvel's prefix table, or shows its coverage.\n\n"
                       "  import FILE  merge a phone.dat file (or a .csv file: prefix,province,city,type)\n"
                       "  stats        coverage by block 130 to 199 and by carrier type"));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import or stats"),
                                 QStringLiteral("import FILE | stats"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("The prefix database (default: the window's, myid.mdb beside the program or the "
                       "per-user copy in $XDG_DATA_HOME/tarvel)."),
        QStringLiteral("PATH"));
    parser.addOption(dbOption);
    // Not Qt's help option: it would offer --help-all, Qt's own options, which a tool without a
    // window does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOptions({helpOption, versionOption});

    if (!parser.parse(arguments)) {
        return failure(err, tools::kExitUsage, {}, parser.errorText().toStdString() + " (see --help)");
    }
    if (parser.isSet(versionOption)) {
        out << kProgram << ' ' << QCoreApplication::applicationVersion().toStdString() << '\n';
        return tools::kExitOk;
    }
    if (parser.isSet(helpOption)) {
        out << parser.helpText().toStdString()
            << "\nExit status: 0 done, 2 wrong call, 3 database error, 4 input or output error (a full disk\n"
               "included), 5 malformed data file or one larger than 64 MiB, 7 out of memory; after 3 to 7\n"
               "nothing was changed.\n";
        return tools::kExitOk;
    }
    const QStringList args = parser.positionalArguments();
    std::string dbPath;
    try {
        dbPath = parser.isSet(dbOption) ? localPath(parser.value(dbOption)) : tools::defaultDatabase();
    } catch (const ToolFailure& refused) {
        return failure(err, refused.status(), {}, refused.what());
    }
    if (args.size() == 2 && args[0] == QStringLiteral("import")) {
        return runImport(localPath(args[1]), dbPath, out, err);
    }
    if (args.size() == 1 && args[0] == QStringLiteral("stats")) {
        return runStats(dbPath, out, err);
    }
    if (args.isEmpty()) {
        return failure(err, tools::kExitUsage, {}, "no command given: import FILE or stats (see --help)");
    }
    if (args[0] == QStringLiteral("import")) {
        return failure(err, tools::kExitUsage, {}, "import takes exactly one FILE (see --help)");
    }
    if (args[0] == QStringLiteral("stats")) {
        return failure(err, tools::kExitUsage, {}, "stats takes no argument (see --help)");
    }
    return failure(err, tools::kExitUsage, {}, "unknown command " + args[0].toStdString() + " (see --help)");
}

} // namespace

int runPrefixesCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    try {
        return runCommand(arguments, out, err);
    } catch (const std::bad_alloc&) {
        // The file is read whole and merged in memory: a machine short of it gets one line, and
        // the transaction, not yet committed, rolls back.
        return failure(err, tools::kExitMemory, {}, "out of memory");
    }
}

} // namespace tarvel::tools::prefixes
