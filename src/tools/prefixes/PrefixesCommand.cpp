// Options, the order of the import's steps and the exit status each failure gets.
#include "PrefixesCommand.h"

#include "PrefixDatabase.h"
#include "PrefixImport.h"
#include "PrefixStats.h"

#include "core/table/LearnedRecords.h"
#include "core/table/PrefixStatements.h"

#include "tools/DefaultDatabase.h"
#include "tools/ExitStatus.h"
#include "tools/ToolFailure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <new>
#include <utility>

namespace tarvel::tools::prefixes {
namespace {

// Every failure line and the version line start with this name.
constexpr const char* kProgram = "tarvel-prefixes";

// What people read (help, failures) goes through the catalogue; the report on standard output,
// which scripts read, does not.
class Texts {
    // Gives Texts a static tr() whose translation context is
    // tarvel::tools::prefixes::PrefixesCommand, so the catalogue's entries for this command apply.
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::prefixes::PrefixesCommand)
};

// As the tools' messages are: UTF-8.
std::string message(const QString& text)
{
    return text.toStdString();
}

// Marks a failure from a step that either changes the database whole or not at all, telling the
// reader it was left as it was.
std::string nothingChanged(const std::string& reason)
{
    return message(Texts::tr("%1; nothing was changed").arg(QString::fromStdString(reason)));
}

std::string localPath(const QString& path)
{
    // QFile::encodeName gives the path in the system's file-name encoding, which is what
    // readFileBytes and the database open receive.
    return QFile::encodeName(path).toStdString();
}

// Writes one line, "tarvel-prefixes: subject: reason", or without the subject when it is empty. It
// returns status so each caller can end with return failure(...).
int failure(std::ostream& err, int status, const std::string& subject, const std::string& reason)
{
    err << kProgram << ": " << (subject.empty() ? "" : subject + ": ") << reason << '\n';
    return status;
}

int runImport(const std::string& filePath, const std::string& dbPath, std::ostream& out, std::ostream& err)
{
    ImportedPrefixes imported;
    {
        // The file's bytes are let go of once parsed, before the merge needs its memory.
        std::string bytes;
        try {
            // A read failure gets the input/output status with the system's reason only. A refused
            // file (not regular, or too large) keeps the status its ToolFailure carries.
            bytes = readFileBytes(filePath);
        } catch (const ToolError& e) {
            return failure(err, tools::kExitIo, filePath, e.what());
        } catch (const ToolFailure& f) {
            return failure(err, f.status(), filePath, nothingChanged(f.what()));
        }
        try {
            // Any parse fault is the file's, hence the data status.
            imported = parsePrefixFile(filePath, bytes);
        } catch (const ToolError& e) {
            return failure(err, tools::kExitData, filePath, nothingChanged(e.what()));
        }
    }
    // Taken before the move below, since imported is handed over to mergeIntoDatabase and must not
    // be read afterwards.
    const std::string description = imported.description;
    const auto merged = static_cast<long long>(imported.prefixes.size());
    MergeCounts counts;
    try {
        counts = mergeIntoDatabase(std::move(imported), dbPath);
    } catch (const NamedPlaceError& e) {
        return failure(err, tools::kExitData, filePath, nothingChanged(e.what()));
    } catch (const ToolError& e) {
        return failure(err, tools::kExitDatabase, dbPath, nothingChanged(e.what()));
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), dbPath, nothingChanged(f.what()));
    }
    // The report is written only after the merge succeeded, so a failed import prints nothing on
    // standard output.
    out << filePath << ": " << description << ", " << groupedDigits(merged) << " prefixes merged into " << dbPath
        << '\n'
        << "added: " << groupedDigits(counts.added) << " prefixes the table did not hold\n"
        << "changed: " << groupedDigits(counts.changed) << " prefixes now with the file's province, city or type\n"
        << "unchanged: " << groupedDigits(counts.unchanged) << " prefixes the table already held as the file has them\n"
        << "kept: " << groupedDigits(counts.kept) << " prefixes the file does not hold, with their records ("
        << groupedDigits(counts.keptWeb) << " of them learned from the web)\n"
        << "ranges: " << groupedDigits(counts.rangesBefore) << " before, " << groupedDigits(counts.rangesAfter)
        << " after\n";
    return tools::kExitOk;
}

// Opens the database read-only. The whole report is built before anything is written, so a
// database failure leaves standard output empty.
int runStats(const std::string& dbPath, std::ostream& out, std::ostream& err)
{
    std::string report;
    try {
        const auto file = openDatabase(dbPath, platform::sqlite::Database::Access::ReadOnly);
        const auto table = openPrefixTable(*file);
        std::vector<TableRecord> records;
        inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "the database failed"),
               [&] { records = table->readRecords(); });
        report = formatStats(computeStats(records, table->texts()), dbPath);
    } catch (const ToolError& e) {
        return failure(err, tools::kExitDatabase, dbPath, e.what());
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), dbPath, f.what());
    }
    out << report;
    return tools::kExitOk;
}

std::string learnedRecords(long long n)
{
    // Singular only for exactly 1: "0 learned records", "1 learned record".
    return groupedDigits(n) + (n == 1 ? " learned record" : " learned records");
}

// Opens the database for writing. The report lists each prefix given, in order, including those
// with nothing to forget.
int runForget(const std::vector<std::string>& prefixes, bool emptyOnes, const std::string& dbPath, std::ostream& out,
              std::ostream& err)
{
    core::ForgottenRecords forgotten;
    try {
        // Opened, waited for and written as an import is.
        const auto file = openDatabase(dbPath, platform::sqlite::Database::Access::ReadWrite);
        openPrefixTable(*file);
        inStep(QT_TRANSLATE_NOOP("tarvel::tools::prefixes::PrefixDatabase", "cannot forget the learned records"),
               [&] { forgotten = core::forgetLearned(*file, prefixes, emptyOnes); });
    } catch (const ToolError& e) {
        return failure(err, tools::kExitDatabase, dbPath, nothingChanged(e.what()));
    } catch (const ToolFailure& f) {
        return failure(err, f.status(), dbPath, nothingChanged(f.what()));
    }
    out << dbPath << ": " << learnedRecords(forgotten.removed) << " forgotten\n";
    for (const core::ForgottenRecords::OfPrefix& prefix : forgotten.prefixes) {
        out << prefix.prefix << ": "
            << (prefix.removed == 0 ? std::string("no learned record, nothing forgotten")
                                    : learnedRecords(prefix.removed) + " forgotten")
            << '\n';
    }
    // The count of records forgotten for empty texts appears only when --empty was given.
    if (emptyOnes) {
        out << "empty texts: " << learnedRecords(forgotten.empty) << " forgotten\n";
    }
    return tools::kExitOk;
}

int runCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Texts::tr("Merges public prefix data into Tarvel's prefix table, shows its coverage, or forgets what it\n"
                  "learned from the web.\n\n"
                  "  import FILE        merge a phone.dat file (or a .csv file: prefix,province,city,type)\n"
                  "  stats              coverage by block 130 to 199 and by carrier type, learned records\n"
                  "  forget PREFIX...   remove the records learned from the web for these seven-digit prefixes\n"
                  "  forget --empty     remove every learned record whose province and type are empty"));
    parser.addPositionalArgument(QStringLiteral("command"), Texts::tr("import, stats or forget"),
                                 QStringLiteral("import FILE | stats | forget PREFIX... | forget --empty"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        Texts::tr("The prefix database (default: the window's, myid.mdb beside the program or the "
                  "per-user copy in $XDG_DATA_HOME/tarvel)."),
        QStringLiteral("PATH"));
    parser.addOption(dbOption);
    const QCommandLineOption emptyOption(
        QStringLiteral("empty"),
        Texts::tr("With forget: also every learned record whose province and type are empty."));
    parser.addOption(emptyOption);
    // Not Qt's help option: it would offer --help-all, Qt's own options, which a tool without a
    // window does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        Texts::tr("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"), Texts::tr("Show the version and exit."));
    parser.addOptions({helpOption, versionOption});

    // A malformed call, such as an unknown option or an option missing its value, ends with the
    // usage status before anything else is looked at.
    if (!parser.parse(arguments)) {
        return failure(err, tools::kExitUsage, {}, message(Texts::tr("%1 (see --help)").arg(parser.errorText())));
    }
    // Version is checked before help, so a call with both prints only the version.
    if (parser.isSet(versionOption)) {
        out << kProgram << ' ' << QCoreApplication::applicationVersion().toStdString() << '\n';
        return tools::kExitOk;
    }
    if (parser.isSet(helpOption)) {
        out << parser.helpText().toStdString()
            << message(Texts::tr("\nExit status: 0 done, 2 wrong call, 3 database error (the table locked by another "
                                 "program\nfor more than 10 s included), 4 input or output error (a full disk "
                                 "included), 5 malformed\ndata file or one larger than 64 MiB, 7 out of memory; "
                                 "after 3 to 7 nothing was changed.\n"));
        return tools::kExitOk;
    }
    const QStringList args = parser.positionalArguments();
    std::string dbPath;
    try {
        // The database path is settled before the command is checked. A refused default database
        // therefore fails with its own status even when the command itself is wrong.
        dbPath = parser.isSet(dbOption) ? localPath(parser.value(dbOption)) : tools::defaultDatabase();
    } catch (const ToolFailure& refused) {
        return failure(err, refused.status(), {}, refused.what());
    }
    const bool emptyOnes = parser.isSet(emptyOption);
    // --empty is refused unless the first argument is forget.
    if (emptyOnes && (args.isEmpty() || args[0] != QStringLiteral("forget"))) {
        return failure(err, tools::kExitUsage, {}, message(Texts::tr("--empty goes with forget only (see --help)")));
    }
    if (!args.isEmpty() && args[0] == QStringLiteral("forget")) {
        // forget needs prefixes, --empty, or both. With both, the learned records of the prefixes
        // and every empty one are forgotten in the one call.
        if (args.size() == 1 && !emptyOnes) {
            return failure(err, tools::kExitUsage, {},
                           message(Texts::tr("forget takes PREFIX... or --empty (see --help)")));
        }
        std::vector<std::string> prefixes;
        for (qsizetype i = 1; i < args.size(); ++i) {
            const std::string prefix = args[i].toStdString();
            // Every argument is checked before the database is opened, so one bad prefix stops the
            // call with nothing changed.
            if (core::prefixNumber(prefix) < 0) {
                return failure(err, tools::kExitUsage, {},
                               message(Texts::tr("%1 is no prefix: forget takes the first seven digits of a number "
                                                 "(see --help)")
                                           .arg(args[i])));
            }
            prefixes.push_back(prefix);
        }
        return runForget(prefixes, emptyOnes, dbPath, out, err);
    }
    // Only exact argument counts run a command. The checks below only choose the message for a
    // wrong count or an unknown word.
    if (args.size() == 2 && args[0] == QStringLiteral("import")) {
        return runImport(localPath(args[1]), dbPath, out, err);
    }
    if (args.size() == 1 && args[0] == QStringLiteral("stats")) {
        return runStats(dbPath, out, err);
    }
    if (args.isEmpty()) {
        return failure(err, tools::kExitUsage, {},
                       message(Texts::tr("no command given: import FILE, stats or forget (see --help)")));
    }
    if (args[0] == QStringLiteral("import")) {
        return failure(err, tools::kExitUsage, {}, message(Texts::tr("import takes exactly one FILE (see --help)")));
    }
    if (args[0] == QStringLiteral("stats")) {
        return failure(err, tools::kExitUsage, {}, message(Texts::tr("stats takes no argument (see --help)")));
    }
    return failure(err, tools::kExitUsage, {}, message(Texts::tr("unknown command %1 (see --help)").arg(args[0])));
}

} // namespace

int runPrefixesCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    // Made while memory is there: the line that says it ran out must not need any.
    const std::string outOfMemory = message(Texts::tr("out of memory"));
    try {
        // Only std::bad_alloc is caught here; any other exception runCommand lets through reaches
        // the caller.
        return runCommand(arguments, out, err);
    } catch (const std::bad_alloc&) {
        // The file is read whole and merged in memory: a machine short of it gets one line, and
        // the transaction, not yet committed, rolls back.
        return failure(err, tools::kExitMemory, {}, outOfMemory);
    }
}

} // namespace tarvel::tools::prefixes
