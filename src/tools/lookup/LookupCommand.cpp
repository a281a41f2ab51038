// The command's options and its order of work: everything that can be refused up front (the
// call, the database, the inputs, the output) is refused before the first row is written.
#include "LookupCommand.h"

#include "ChunkedLookup.h"
#include "InputFiles.h"
#include "LookupRun.h"
#include "OutputSink.h"
#include "Progress.h"
#include "core/IndexCache.h"
#include "core/PrefixIndex.h"
#include "platform/files/Paths.h"
#include "tools/DefaultDatabase.h"
#include "tools/ToolFailure.h"

#include "core/DigitRunScanner.h"
#include "core/ScanListener.h"
#include "core/SearchSettings.h"
#include "core/WebLookup.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Database.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "tools/ExitStatus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <thread>

namespace tarvel::tools::lookup {
namespace {

constexpr const char* kProgram = "tarvel-lookup";

// The extractor's lengths: numbers of 11 digits, counted from the first digit other than "0".
constexpr std::int32_t kMinDigits = 11;
constexpr std::int32_t kMaxDigits = 12;

void printLine(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

std::string local(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

// Feeds the extracted numbers to the lookup, and the scan position to the bar.
class ExtractToLookup : public core::ScanListener {
public:
    ExtractToLookup(LookupRun& lookup, Progress& progress, std::uint64_t before)
        : m_lookup(lookup)
        , m_progress(progress)
        , m_before(before)
    {
    }
    void examining(std::int64_t, std::int64_t pos) override { m_position = pos; }
    void insideRun() override {}
    void accepted(std::string_view run) override
    {
        m_lookup.lookupLine(run);
        m_progress.update(m_before + static_cast<std::uint64_t>(m_position), m_lookup.counts().keys);
    }

private:
    LookupRun& m_lookup;
    Progress& m_progress;
    std::uint64_t m_before;
    std::int64_t m_position = 0;
};

// A whole number from 1 to 2^31 - 1 given to option.
long long positiveNumber(const QString& text, const char* option)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > 0x7FFFFFFF) {
        throw ToolFailure(tools::kExitUsage, std::string(option) + " takes a whole number from 1 to 2147483647");
    }
    return value;
}

struct Call {
    std::vector<std::string> inputs;
    std::string output = "-";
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

// Reads the options; nothing when the run ends here (help or version shown).
std::optional<Call> readCall(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Looks up the province, city and carrier of Chinese mobile numbers in Tarvel's prefix database\n"
                       "and writes them as CSV: the header line, then one line per record in input order."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the rows to FILE instead of standard output."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption database(
        QStringLiteral("db"),
        QStringLiteral("The prefix database (default: the window's, myid.mdb beside the program or the "
                       "per-user copy in $XDG_DATA_HOME/tarvel)."),
        QStringLiteral("PATH"));
    const QCommandLineOption extract(
        QStringLiteral("extract"),
        QStringLiteral("Take the 11-digit numbers out of any text, as the clipboard import does, "
                       "instead of one number per line."));
    const QCommandLineOption web(QStringLiteral("web"),
                                 QStringLiteral("Look numbers the database lacks up on the search page, one at a time, "
                                                "and store the answers in the database."));
    const QCommandLineOption searchUrl(
        QStringLiteral("search-url"),
        QStringLiteral("The search address the number's prefix and 0000 are appended to (with "
                       "--web); an http or https address. Default: searchUrl in "
                       "[web] of ~/.config/tarvel/tarvel.conf, else "
                       "https://www.sogou.com/web?query="),
        QStringLiteral("URL"));
    const QCommandLineOption encoding(
        QStringLiteral("encoding"),
        QStringLiteral("Read and write gbk or utf-8 (default: utf-8 when the locale's character set is "
                       "UTF-8, gbk otherwise)."),
        QStringLiteral("gbk|utf-8"));
    const QCommandLineOption utf8(QStringLiteral("utf8"), QStringLiteral("The same as --encoding utf-8."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print no summary on standard error."));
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
    parser.addOptions({help, version, output, database, extract, web, searchUrl, encoding, utf8, quiet, pageLimit,
                       fetchTimeout, storeTimeout, threads});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Files of numbers, one per line; - or none for standard input."),
                                 QStringLiteral("[FILE...]"));
    if (!parser.parse(arguments)) {
        throw ToolFailure(tools::kExitUsage, parser.errorText().toStdString() + " (see --help)");
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        std::fputs("\nExit status: 0 done; 2 wrong call; 3 database error; 4 input or output error (a full disk\n"
                   "included); 6 one or more web fetches failed (--web), the output is complete; 7 out of memory.\n"
                   "Lines longer than 4 KiB are skipped and counted in the summary.\n",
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
            throw ToolFailure(tools::kExitUsage, "--output names no file (see --help)");
        }
    }
    call.database = parser.isSet(database) ? local(parser.value(database)) : tools::defaultDatabase();
    if (call.database.empty()) {
        throw ToolFailure(tools::kExitUsage, "--db names no file (see --help)");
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
            throw ToolFailure(tools::kExitUsage, "--encoding takes gbk or utf-8, not " +
                                                     parser.value(encoding).toStdString() + " (see --help)");
        }
        if (parser.isSet(utf8) && !call.utf8) {
            throw ToolFailure(tools::kExitUsage, "--utf8 and --encoding gbk contradict each other (see --help)");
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
            throw ToolFailure(tools::kExitUsage, "--search-url takes an http or https address, not " +
                                                     settings.searchUrl + " (see --help)");
        }
    } else if (call.web) {
        // The window's search address, unless the user's settings hold none or a wrong one.
        const core::SearchSettings user = core::readSearchSettings();
        if (user.searchUrl) {
            settings.searchUrl = *user.searchUrl;
        } else if (user.refusedUrl) {
            printLine(QFile::encodeName(core::searchSettingsFile()).toStdString() + ": searchUrl " + *user.refusedUrl +
                      " is not an http or https address; asking " + settings.searchUrl + " instead");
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
        throw ToolFailure(tools::kExitDatabase, call.database + ": no table TMobile: not a prefix database");
    }
}

void printSummary(const LookupCounts& counts, std::uint64_t longLines, bool web)
{
    std::string text = groupedNumber(counts.keys) + " numbers, " + groupedNumber(counts.rows) + " rows, " +
                       groupedNumber(counts.notFound) + " not found";
    if (counts.notNumber > 0) {
        text += ", " + groupedNumber(counts.notNumber) + " without a number prefix";
    }
    if (counts.skipped > 0) {
        text += ", " + groupedNumber(counts.skipped) + " lines skipped";
    }
    if (longLines > 0) {
        text += ", " + groupedNumber(longLines) + (longLines == 1 ? " line" : " lines") + " longer than " +
                std::to_string(InputFiles::kMaxLineBytes / 1024) + " KiB skipped";
    }
    if (web) {
        text += ", " + groupedNumber(counts.learned) + " learned from the web";
        if (counts.noAnswer > 0) {
            text += ", " + groupedNumber(counts.noAnswer) + " without a web answer";
        }
        if (counts.webFailed > 0) {
            text += ", " + groupedNumber(counts.webFailed) + " web " + (counts.webFailed == 1 ? "fetch" : "fetches") +
                    " failed";
        }
        if (counts.webAbandoned > 0) {
            text += ", " + groupedNumber(counts.webAbandoned) + " not asked";
        }
    }
    printLine(text);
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
    platform::Connection connection;
    openDatabase(connection, call);
    core::PrefixIndex index = [&] {
        try {
            return core::loadIndex(connection.database(), call.database);
        } catch (const platform::sqlite::DatabaseError& error) {
            throw ToolFailure(databaseExitStatus(error), call.database + ": " + error.what());
        }
    }();
    if (!call.web) {
        connection.close();
    }

    InputFiles inputs(call.inputs);
    if (call.web) {
        // A temporary folder that cannot be the user's own is refused before any row.
        try {
            platform::userTempFolder();
        } catch (const platform::Error& error) {
            throw ToolFailure(tools::kExitIo, platform::gbk::toUtf8(error.what()));
        }
    }
    OutputSink out(call.output);
    Progress progress(Progress::wanted(inputs.knownSize()), inputs.knownSize());
    const LookupRun::Options options{call.utf8, call.web};
    LookupRun lookup(index, out, options, call.web ? &connection : nullptr);
    lookup.writeHeader();
    ChunkedCounts done;
    if (call.extract) {
        const core::DigitRunScanner scanner(kMinDigits, kMaxDigits);
        inputs.forEachStream([&](const InputFiles::Reader& read, std::uint64_t before) {
            ExtractToLookup listener(lookup, progress, before);
            scanner.scanStream(read, listener);
        });
        lookup.flushRows();
        done.counts = lookup.counts();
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

    if (!call.quiet) {
        printSummary(done.counts, done.longLines, call.web);
    }
    int status = tools::kExitOk;
    if (done.counts.notStored > 0) {
        const std::uint64_t notStored = done.counts.notStored;
        printLine(call.database + ": could not store " + groupedNumber(notStored) +
                  (notStored == 1 ? " web answer: " : " web answers: ") + lookup.storeFailure());
        status = tools::kExitDatabase;
    }
    if (done.counts.webFailed > 0) {
        const std::uint64_t failed = done.counts.webFailed;
        printLine(groupedNumber(failed) + (failed == 1 ? " web fetch failed" : " web fetches failed") +
                  ", their numbers written as not found: " + lookup.fetchFailure());
        if (lookup.webGaveUp()) {
            const std::uint64_t abandoned = done.counts.webAbandoned;
            printLine("gave up on the web after " + std::to_string(core::kUnansweredFetchesToGiveUp) +
                      " fetches in a row without an answer; " + groupedNumber(abandoned) +
                      (abandoned == 1 ? " number" : " numbers") + " not asked, written as not found");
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
    try {
        const std::optional<Call> call = readCall(arguments);
        return call ? run(*call) : tools::kExitOk;
    } catch (const ToolFailure& failure) {
        printLine(failure.what());
        return failure.status();
    } catch (const std::bad_alloc&) {
        printLine("out of memory");
        return tools::kExitMemory;
    }
}

} // namespace tarvel::tools::lookup
