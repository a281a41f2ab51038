// The command's options and its order of work: everything that can be refused up front (the
// call, the database, the inputs, the output) is refused before the first row is written.
#include "LookupCommand.h"

#include "ChunkedLookup.h"
#include "InputFiles.h"
#include "LookupRun.h"
#include "OutputSink.h"
#include "Progress.h"
#include "SummaryFile.h"
#include "core/table/IndexCache.h"
#include "core/table/PrefixIndex.h"
#include "tools/DefaultDatabase.h"
#include "tools/ToolFailure.h"

#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "core/table/TableConnection.h"
#include "core/web/SearchSettings.h"
#include "core/web/WebLookup.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/text/ShownText.h"
#include "tools/ExitStatus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <langinfo.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tarvel::tools::lookup {
namespace {

constexpr const char* kProgram = "tarvel-lookup";

// What people read (help, summary, failures) goes through the catalogue; what programs read
// (the rows, the exit status) does not.
class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::lookup::LookupCommand)
};

// As the tools' messages are: UTF-8.
std::string message(const QString& text)
{
    return text.toStdString();
}

// The extractor's lengths: numbers of 11 digits, counted from the first digit other than "0".
constexpr std::int32_t kMinDigits = 11;
constexpr std::int32_t kMaxDigits = 12;

// One line whatever it names: a file name or a settings value holding a line end or a
// terminal's escape is shown escaped.
void printLine(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, platform::escapeControls(text).c_str());
}

std::string local(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

// Feeds the extracted numbers to the lookup, and how far the input has been read to the bar.
class ExtractToLookup : public core::ScanListener {
public:
    ExtractToLookup(LookupRun& lookup, Progress& progress, const InputFiles::Position& read, std::uint64_t before)
        : m_lookup(lookup)
        , m_progress(progress)
        , m_read(read)
        , m_before(before)
    {
    }
    void examining(std::int64_t, std::int64_t pos) override { m_position = pos; }
    void insideRun() override {}
    void accepted(std::string_view run) override
    {
        m_lookup.lookupLine(run);
        m_progress.update(m_before + m_read(m_position), m_lookup.counts().keys);
    }

private:
    LookupRun& m_lookup;
    Progress& m_progress;
    const InputFiles::Position& m_read;
    std::uint64_t m_before;
    std::int64_t m_position = 0;
};

// A whole number from 1 to 2^31 - 1 given to option.
long long positiveNumber(const QString& text, const char* option)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > 0x7FFFFFFF) {
        throw ToolFailure(
            tools::kExitUsage,
            message(Texts::tr("%1 takes a whole number from 1 to 2147483647").arg(QLatin1String(option))));
    }
    return value;
}

struct Call {
    std::vector<std::string> inputs;
    std::string output = "-";
    std::string summary; // none when empty
    std::string database;
    bool extract = false;
    bool web = false;
    bool utf8 = false;
    bool quiet = false;
    unsigned threads = 0; // 0: as many as the machine has, for large inputs
};

// Whether the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The regular file at name ("-": the one standard input or output is), when there is one.
std::optional<struct stat> regularFile(const std::string& name, int standardFd)
{
    struct stat info {};
    const int got = name == "-" ? ::fstat(standardFd, &info) : ::stat(name.c_str(), &info);
    if (got != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

// Whether two names of files not there yet would name the same one: their paths made absolute,
// the folders that exist with their links followed.
bool samePathOnceMade(const std::string& a, const std::string& b)
{
    std::error_code error;
    const std::filesystem::path first = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    if (error) {
        return false;
    }
    const std::filesystem::path second = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return !error && first == second;
}

// Whether writing the file named written (writtenFd for "-") would write the file named other
// (otherFd for "-"): the same file by any name, a hard or a symbolic link included; or, before
// either exists, the same path. A terminal, a pipe or a device is no such file.
bool sameFile(const std::string& written, int writtenFd, const std::string& other, int otherFd)
{
    const std::optional<struct stat> target = regularFile(written, writtenFd);
    if (target) {
        const std::optional<struct stat> read = regularFile(other, otherFd);
        return read && read->st_dev == target->st_dev && read->st_ino == target->st_ino;
    }
    const bool exists = written == "-" || ::access(written.c_str(), F_OK) == 0;
    return !exists && other != "-" && ::access(other.c_str(), F_OK) != 0 && samePathOnceMade(written, other);
}

QString shownName(const std::string& name, const QString& standardStream)
{
    return name == "-" ? standardStream : QFile::decodeName(QByteArray::fromStdString(name));
}

// Refuses an output (or, with summary, the summary file) that is one of the inputs: the run would
// replace what it reads, or, on standard output, read its own rows.
void refuseOutputOverInput(const std::string& output, const std::vector<std::string>& names, bool summary)
{
    const std::vector<std::string> inputs = names.empty() ? std::vector<std::string>{"-"} : names;
    for (const std::string& input : inputs) {
        if (sameFile(output, STDOUT_FILENO, input, STDIN_FILENO)) {
            const QString outputName = shownName(output, Texts::tr("standard output"));
            const QString inputName = shownName(input, Texts::tr("standard input"));
            throw ToolFailure(
                tools::kExitUsage,
                message((summary
                             ? Texts::tr("the summary file %1 is the input %2: writing it would destroy what is read "
                                         "(see --help)")
                             : Texts::tr("the output %1 is the input %2: writing it would destroy what is read "
                                         "(see --help)"))
                            .arg(outputName, inputName)));
        }
    }
}

// Refuses a summary written where the rows go: one would replace the other.
void refuseSummaryOverOutput(const std::string& summary, const std::string& output)
{
    if ((summary == "-" && output == "-") || sameFile(summary, STDOUT_FILENO, output, STDOUT_FILENO)) {
        throw ToolFailure(
            tools::kExitUsage,
            message(Texts::tr("the summary file %1 is the output %2: one file cannot hold both (see --help)")
                        .arg(shownName(summary, Texts::tr("standard output")),
                             shownName(output, Texts::tr("standard output")))));
    }
}

// Reads the options; nothing when the run ends here (help or version shown).
std::optional<Call> readCall(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Texts::tr("Looks up the province, city and carrier of Chinese mobile numbers in Tarvel's prefix database\n"
                  "and writes them as CSV: the header line, then one line per record in input order."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Texts::tr("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), Texts::tr("Show the version and exit."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    Texts::tr("Write the rows to FILE instead of standard output."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption summary(
        QStringLiteral("summary"),
        Texts::tr("Also write the rows' counts by carrier, province and city to FILE, as CSV in the same "
                  "encoding: the statistics window's layout."),
        QStringLiteral("FILE"));
    const QCommandLineOption database(
        QStringLiteral("db"),
        Texts::tr("The prefix database (default: the window's, myid.mdb beside the program or the "
                  "per-user copy in $XDG_DATA_HOME/tarvel)."),
        QStringLiteral("PATH"));
    const QCommandLineOption extract(
        QStringLiteral("extract"),
        Texts::tr("Take the 11-digit numbers out of any text, as the clipboard import does, instead of one number "
                  "per line; a workbook (.xlsx, .xls, .ods) gives those in its cells, a document (.docx, .odt) "
                  "those in its paragraphs, a UTF-16 text those in its text; any other file holding NUL bytes "
                  "is refused."));
    const QCommandLineOption web(QStringLiteral("web"),
                                 Texts::tr("Look numbers the database lacks up on the search page, one at a time, "
                                           "and store the answers in the database."));
    const QCommandLineOption searchUrl(
        QStringLiteral("search-url"),
        Texts::tr("The search address the number's prefix and 0000 are appended to (with --web); an http or "
                  "https address. Default: searchUrl in [web] of ~/.config/tarvel/tarvel.conf, else "
                  "https://www.sogou.com/web?query="),
        QStringLiteral("URL"));
    const QCommandLineOption encoding(
        QStringLiteral("encoding"),
        Texts::tr("Read and write gbk or utf-8 (default: utf-8 when the locale's character set is "
                  "UTF-8, gbk otherwise)."),
        QStringLiteral("gbk|utf-8"));
    const QCommandLineOption utf8(QStringLiteral("utf8"), Texts::tr("The same as --encoding utf-8."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   Texts::tr("Print no summary on standard error."));
    // The web lookup's limits, for tests and for unusual sites; left out of the help.
    QCommandLineOption pageLimit(QStringLiteral("page-limit"),
                                 QStringLiteral("The most bytes of a search page (with --web)."),
                                 QStringLiteral("BYTES"));
    QCommandLineOption fetchTimeout(QStringLiteral("fetch-timeout"),
                                    QStringLiteral("How long one search page may take, in milliseconds (with --web)."),
                                    QStringLiteral("MS"));
    QCommandLineOption storeTimeout(
        QStringLiteral("store-timeout"),
        QStringLiteral("How long storing an answer waits for another program's write, in milliseconds (with --web)."),
        QStringLiteral("MS"));
    // How many threads look lines up; 1 for the single-threaded path (tests and benchmarks).
    QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("How many threads look numbers up."),
                               QStringLiteral("N"));
    for (QCommandLineOption* hidden : {&pageLimit, &fetchTimeout, &storeTimeout, &threads}) {
        hidden->setFlags(QCommandLineOption::HiddenFromHelp);
    }
    parser.addOptions({help, version, output, summary, database, extract, web, searchUrl, encoding, utf8, quiet,
                       pageLimit, fetchTimeout, storeTimeout, threads});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 Texts::tr("Files of numbers, one per line; - or none for standard input."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(arguments)) {
        throw ToolFailure(tools::kExitUsage, message(Texts::tr("%1 (see --help)").arg(parser.errorText())));
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        std::fputs(
            Texts::tr("\nExit status: 0 done; 2 wrong call; 3 database error; 4 input or output error (a full disk\n"
                      "included); 6 one or more web fetches failed (--web), the output is complete; 7 out of memory.\n"
                      "Lines longer than 4 KiB are skipped and counted in the summary.\n")
                .toLocal8Bit()
                .constData(),
            stdout);
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", kProgram, QCoreApplication::applicationVersion().toLocal8Bit().constData());
        return std::nullopt;
    }
    Call call;
    for (const QString& name : parser.positionalArguments()) {
        call.inputs.push_back(local(name));
    }
    if (parser.isSet(output)) {
        call.output = local(parser.value(output));
        if (call.output.empty()) {
            throw ToolFailure(tools::kExitUsage, message(Texts::tr("--output names no file (see --help)")));
        }
    }
    if (parser.isSet(summary)) {
        call.summary = local(parser.value(summary));
        if (call.summary.empty()) {
            throw ToolFailure(tools::kExitUsage, message(Texts::tr("--summary names no file (see --help)")));
        }
    }
    // Before anything is read or written, the user's data folder included.
    refuseOutputOverInput(call.output, call.inputs, false);
    if (!call.summary.empty()) {
        refuseOutputOverInput(call.summary, call.inputs, true);
        refuseSummaryOverOutput(call.summary, call.output);
    }
    call.database = parser.isSet(database) ? local(parser.value(database)) : tools::defaultDatabase();
    if (call.database.empty()) {
        throw ToolFailure(tools::kExitUsage, message(Texts::tr("--db names no file (see --help)")));
    }
    call.extract = parser.isSet(extract);
    call.web = parser.isSet(web);
    if (parser.isSet(encoding)) {
        const QString name = parser.value(encoding).toLower();
        if (name == QStringLiteral("utf-8") || name == QStringLiteral("utf8")) {
            call.utf8 = true;
        } else if (name == QStringLiteral("gbk")) {
            call.utf8 = false;
        } else {
            throw ToolFailure(
                tools::kExitUsage,
                message(Texts::tr("--encoding takes gbk or utf-8, not %1 (see --help)").arg(parser.value(encoding))));
        }
        if (parser.isSet(utf8) && !call.utf8) {
            throw ToolFailure(tools::kExitUsage,
                              message(Texts::tr("--utf8 and --encoding gbk contradict each other (see --help)")));
        }
    } else {
        // Spreadsheets on a Chinese Windows desktop read GBK; a UTF-8 terminal or LibreOffice wants UTF-8.
        call.utf8 = parser.isSet(utf8) || localeIsUtf8();
    }
    call.quiet = parser.isSet(quiet);
    if (parser.isSet(threads)) {
        call.threads = static_cast<unsigned>(std::min(positiveNumber(parser.value(threads), "--threads"), 64LL));
    }
    core::WebLookupSettings& settings = core::webLookupSettings();
    if (parser.isSet(searchUrl)) {
        settings.searchUrl = parser.value(searchUrl).toStdString();
        if (!core::isSearchAddress(settings.searchUrl)) {
            throw ToolFailure(tools::kExitUsage,
                              message(Texts::tr("--search-url takes an http or https address, not %1 (see --help)")
                                          .arg(parser.value(searchUrl))));
        }
    } else if (call.web) {
        // The window's search address, unless the user's settings hold none or a wrong one.
        const core::SearchSettings user = core::readSearchSettings();
        if (user.unreadable) {
            // The file may be the user's word that the web is off: no run asks the web unheard.
            throw ToolFailure(tools::kExitUsage,
                              QFile::encodeName(core::searchSettingsFile()).toStdString() + ": " +
                                  message(Texts::tr("cannot be read (%1); --web is refused until it can be, or "
                                                    "--search-url names the address (see --help)")
                                              .arg(QString::fromStdString(*user.unreadable))));
        }
        if (user.searchUrl) {
            settings.searchUrl = *user.searchUrl;
        } else if (user.refusedUrl) {
            printLine(QFile::encodeName(core::searchSettingsFile()).toStdString() + ": " +
                      message(Texts::tr("searchUrl %1 is not an http or https address; asking %2 instead")
                                  .arg(QString::fromStdString(*user.refusedUrl),
                                       QString::fromStdString(settings.searchUrl))));
        }
    }
    if (parser.isSet(pageLimit)) {
        settings.pageLimitBytes = static_cast<std::size_t>(positiveNumber(parser.value(pageLimit), "--page-limit"));
    }
    if (parser.isSet(fetchTimeout)) {
        settings.totalTimeoutMs = static_cast<long>(positiveNumber(parser.value(fetchTimeout), "--fetch-timeout"));
    }
    if (parser.isSet(storeTimeout)) {
        settings.storeBusyTimeoutMs = static_cast<int>(positiveNumber(parser.value(storeTimeout), "--store-timeout"));
    }
    return call;
}

void openDatabase(platform::Connection& connection, const Call& call)
{
    connection.setDatabaseFile(call.database);
    // Only a run that stores web answers writes to the database, but every run opens it for
    // writing where the file allows: after a crash during a commit, SQLite must roll the
    // journal left beside the file back before anyone can read it. SQLite opens a file it may
    // not write for reading only.
    connection.setReadOnly(false);
    try {
        connection.open();
    } catch (const platform::Error& error) {
        throw ToolFailure(tools::kExitDatabase, platform::gbk::toUtf8(error.what()));
    }
    bool hasTable = false;
    try {
        hasTable = connection.database().hasTable("TMobile");
    } catch (const platform::sqlite::DatabaseError& error) {
        throw ToolFailure(databaseExitStatus(error), call.database + ": " + error.what());
    }
    if (!hasTable) {
        throw ToolFailure(tools::kExitDatabase,
                          call.database + ": " + message(Texts::tr("no table TMobile: not a prefix database")));
    }
}

void printSummary(const LookupCounts& counts, std::uint64_t longLines, bool web)
{
    const QString separator = Texts::tr(", ", "between the parts of the summary line");
    const auto number = [](std::uint64_t value) { return QString::fromStdString(groupedNumber(value)); };
    QStringList parts = {Texts::tr("%1 numbers").arg(number(counts.keys)),
                         Texts::tr("%1 rows").arg(number(counts.rows)),
                         Texts::tr("%1 not found").arg(number(counts.notFound))};
    if (counts.notNumber > 0) {
        parts += Texts::tr("%1 without a number prefix").arg(number(counts.notNumber));
    }
    if (counts.skipped > 0) {
        parts += Texts::tr("%1 lines skipped").arg(number(counts.skipped));
    }
    if (longLines > 0) {
        parts += (longLines == 1 ? Texts::tr("%1 line longer than %2 KiB skipped")
                                 : Texts::tr("%1 lines longer than %2 KiB skipped"))
                     .arg(number(longLines), QString::number(InputFiles::kMaxLineBytes / 1024));
    }
    if (web) {
        parts += Texts::tr("%1 learned from the web").arg(number(counts.learned));
        if (counts.noAnswer > 0) {
            parts += Texts::tr("%1 without a web answer").arg(number(counts.noAnswer));
        }
        if (counts.webFailed > 0) {
            parts += (counts.webFailed == 1 ? Texts::tr("%1 web fetch failed") : Texts::tr("%1 web fetches failed"))
                         .arg(number(counts.webFailed));
        }
        if (counts.webAbandoned > 0) {
            parts += Texts::tr("%1 not asked").arg(number(counts.webAbandoned));
        }
    }
    printLine(message(parts.join(separator)));
}

// One thread for the web (its misses are asked in input order, each prefix once) and for an
// input that fits in one chunk; otherwise one per processor unless told.
unsigned lookupThreads(const Call& call, std::uint64_t knownSize)
{
    if (call.web || (knownSize > 0 && knownSize <= kParallelFrom)) {
        return 1;
    }
    if (call.threads > 0) {
        return call.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

int run(const Call& call)
{
    core::TableConnection table;
    openDatabase(table.connection(), call);
    core::PrefixIndex index = [&] {
        try {
            return core::loadIndex(table.connection().database(), call.database);
        } catch (const platform::sqlite::DatabaseError& error) {
            throw ToolFailure(databaseExitStatus(error), call.database + ": " + error.what());
        }
    }();
    if (!call.web) {
        table.close();
    }

    InputFiles inputs(call.inputs, call.extract);
    // With --web, a temporary folder that cannot hold page files (not the user's own, not
    // writable) fails the fetches that need one: the output is complete all the same.
    OutputSink out(call.output);
    Progress progress(Progress::wanted(inputs.knownSize()), inputs.knownSize());
    LookupRun::Options options{call.utf8, call.web};
    options.countPlaces = !call.summary.empty();
    LookupRun lookup(index, out, options, call.web ? &table : nullptr);
    lookup.writeHeader();
    ChunkedCounts done;
    if (call.extract) {
        const core::DigitRunScanner scanner(kMinDigits, kMaxDigits);
        inputs.forEachStream(
            [&](const InputFiles::Reader& read, const InputFiles::Position& position, std::uint64_t before) {
                ExtractToLookup listener(lookup, progress, position, before);
                scanner.scanStream(read, listener);
            });
        lookup.flushRows();
        done.takeFrom(lookup);
    } else {
        const unsigned threads = lookupThreads(call, inputs.knownSize());
        if (threads > 1) {
            lookup.flushRows();
            done = lookupInParallel(inputs, index, out, options, threads, progress);
        } else {
            done = lookupInOrder(inputs, lookup, progress);
        }
    }
    out.finish();
    progress.clear();
    if (!call.summary.empty()) {
        // Once the rows are in place: a summary that cannot be written fails the run as an
        // output does, and leaves the rows written.
        writeSummary(call.summary, summaryBytes(index, done.placeRows, done.counts.notFound, call.utf8));
    }

    if (!call.quiet) {
        printSummary(done.counts, done.longLines, call.web);
    }
    int status = tools::kExitOk;
    if (done.counts.notStored > 0) {
        const std::uint64_t notStored = done.counts.notStored;
        printLine(call.database + ": " +
                  message((notStored == 1 ? Texts::tr("could not store %1 web answer: %2")
                                          : Texts::tr("could not store %1 web answers: %2"))
                              .arg(QString::fromStdString(groupedNumber(notStored)),
                                   QString::fromStdString(lookup.storeFailure()))));
        status = tools::kExitDatabase;
    }
    if (done.counts.webFailed > 0) {
        const std::uint64_t failed = done.counts.webFailed;
        printLine(message(
            (failed == 1 ? Texts::tr("%1 web fetch failed, their numbers written as not found: %2")
                         : Texts::tr("%1 web fetches failed, their numbers written as not found: %2"))
                .arg(QString::fromStdString(groupedNumber(failed)), QString::fromStdString(lookup.fetchFailure()))));
        if (lookup.webGaveUp()) {
            const std::uint64_t abandoned = done.counts.webAbandoned;
            printLine(message((abandoned == 1 ? Texts::tr("gave up on the web after %1 fetches in a row without an "
                                                          "answer; %2 number not asked, written as not found")
                                              : Texts::tr("gave up on the web after %1 fetches in a row without an "
                                                          "answer; %2 numbers not asked, written as not found"))
                                  .arg(QString::number(core::kUnansweredFetchesToGiveUp),
                                       QString::fromStdString(groupedNumber(abandoned)))));
        }
        if (status == tools::kExitOk) {
            status = tools::kExitWeb;
        }
    }
    return status;
}

} // namespace

int runLookupCommand(const QStringList& arguments)
{
    // A reader that goes away is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // Made while memory is there: the line that says it ran out must not need any.
    const std::string outOfMemory = message(Texts::tr("out of memory"));
    try {
        const std::optional<Call> call = readCall(arguments);
        return call ? run(*call) : tools::kExitOk;
    } catch (const ToolFailure& failure) {
        printLine(failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        printLine(outOfMemory);
        return tools::kExitMemory;
    }
}

} // namespace tarvel::tools::lookup
