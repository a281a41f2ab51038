// The built tarvel-prefixes on fixture files and temporary databases: its report, its exit
// statuses, its one-line errors, and a table that a failed run leaves as it was.
#include "support/PrefixFixtures.h"

#include "tools/ExitStatus.h"
#include "tools/prefixes/PrefixStats.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

using namespace tarvel::tools::prefixes::test;
namespace exits = tarvel::tools;

namespace {

// Each test gets its own temporary folder and a database seeded with the range 1300000 to 1300099
// and the single prefix 1300500, whose city is one blank; the stats and forget tests count the
// latter as learned from the web.
class PrefixesTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp stops this test before any step runs on a folder that could not be
        // made.
        ASSERT_TRUE(m_dir.isValid());
        makeDatabase(local(db()),
                     {{1300000, 1300099, "山东省", "济南市", "中国联通"}, {1300500, 1300500, "山东", " ", "联通"}});
    }
    QString path(const char* name) const { return m_dir.path() + u'/' + QString::fromUtf8(name); }
    QString db() const { return path("myid.mdb"); }

    // Returns the written path so a call can be placed straight into the tool's arguments.
    QString writeDat(const PhoneDatWriter& w, const char* name = "phone.dat")
    {
        writeFile(path(name), w.bytes());
        return path(name);
    }

    QTemporaryDir m_dir;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Traced against the seed: 1300050 changes from Jinan to Qingdao, 1300100 and 1920000 are new, and
// the 99 remaining Jinan prefixes plus 1300500 make the 100 kept, one of them learned.
TEST_F(PrefixesTool, ImportMergesAndReports)
{
    PhoneDatWriter w;
    w.place(1300050, "山东|青岛|266000|0532", 2);
    w.place(1300100, "山东|济南|250000|0531", 2);
    w.place(1920000, "北京|北京|100000|010", 7);
    const ToolRun run = runTool({QStringLiteral("import"), writeDat(w), QStringLiteral("--db"), db()});
    EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, "phone.dat 2302, 3 prefixes merged into")) << run.out;
    EXPECT_TRUE(contains(run.out, "added: 2 prefixes")) << run.out;
    EXPECT_TRUE(contains(run.out, "changed: 1 prefixes")) << run.out;
    EXPECT_TRUE(contains(run.out, "unchanged: 0 prefixes")) << run.out;
    EXPECT_TRUE(contains(
        run.out, "kept: 100 prefixes the file does not hold, with their records (1 of them learned from the web)"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "ranges: 2 before, 5 after")) << run.out;
    // 1300100 has the same texts as Jinan, so it joins Jinan's tail range; type 7 becomes 中国广电 and
    // 北京 becomes 北京市.
    EXPECT_EQ(dumpTable(local(db())), (std::vector<std::string>{
                                          "1300000-1300049 山东省|济南市|中国联通",
                                          "1300050-1300050 山东省|青岛市|中国联通",
                                          "1300051-1300100 山东省|济南市|中国联通",
                                          "1300500-1300500 山东| |联通",
                                          "1920000-1920000 北京市|北京市|中国广电",
                                      }));
    EXPECT_EQ(indexMismatches(local(db())), 0);
}

// The name ends in .CSV in capitals and is still read as CSV, and the 号段 header line is skipped.
TEST_F(PrefixesTool, ImportReadsCsvByItsName)
{
    writeFile(path("data.CSV"), "号段,省份,城市,类型\n1300100,山东,济南,联通\n");
    const ToolRun run = runTool({QStringLiteral("import"), path("data.CSV"), QStringLiteral("--db"), db()});
    EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
    EXPECT_TRUE(contains(run.out, "CSV (UTF-8), 1 prefixes")) << run.out;
    // The one CSV prefix meets Jinan's range and extends it to 1300100.
    EXPECT_EQ(dumpTable(local(db())).front(), "1300000-1300100 山东省|济南市|中国联通");
}

TEST_F(PrefixesTool, FailuresExitWithTheirStatusAndChangeNothing)
{
    PhoneDatWriter sound;
    sound.place(1300050, "山东|青岛|266000|0532", 2);
    writeDat(sound);
    // Good entries first, the fault at the end: nothing of the good part may land.
    PhoneDatWriter lateFault;
    // Entries 0 to 89 hold prefixes 1300000 to 1300089, so the faulty prefix 1300090 is index
    // entry 90, as the expected message says.
    for (std::uint32_t p = 1300000; p < 1300090; ++p) {
        lateFault.place(p, "山东|青岛|266000|0532", 2);
    }
    lateFault.place(1300090, "山东|青岛|266000|0532", 9);
    writeDat(lateFault, "late.dat");
    // A copy of the sound file with its last three bytes cut off.
    PhoneDatWriter truncated = sound;
    std::string cut = truncated.bytes();
    writeFile(path("cut.dat"), cut.substr(0, cut.size() - 3));
    writeFile(path("empty.dat"), "");
    writeFile(path("bad.csv"), "1300000,山东,济南\n");
    writeFile(path("notadb.mdb"), "plain text, not a database");
    // A real SQLite database whose only table is Other, unlike notadb.mdb, which is not a database
    // at all.
    execSql(local(path("other.mdb")), "create table Other(x)");

    const QString import = QStringLiteral("import");
    const QString dbOption = QStringLiteral("--db");
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        const char* message; // in the one line on stderr
    } cases[] = {
        {"no command", {}, exits::kExitUsage, "no command"},
        {"unknown command", {QStringLiteral("export")}, exits::kExitUsage, "unknown command export"},
        {"unknown option", {QStringLiteral("stats"), QStringLiteral("--frob")}, exits::kExitUsage, "frob"},
        {"import without a file", {import, dbOption, db()}, exits::kExitUsage, "exactly one FILE"},
        {"import of two files",
         {import, path("phone.dat"), path("late.dat"), dbOption, db()},
         exits::kExitUsage,
         "exactly one FILE"},
        {"stats with an argument",
         {QStringLiteral("stats"), path("phone.dat"), dbOption, db()},
         exits::kExitUsage,
         "no argument"},
        {"--db without a path", {import, path("phone.dat"), dbOption}, exits::kExitUsage, "db"},
        {"missing file",
         {import, path("absent.dat"), dbOption, db()},
         exits::kExitIo,
         "absent.dat: cannot open the file"},
        {"a folder as the file",
         {import, m_dir.path(), dbOption, db()},
         exits::kExitData,
         "the file is a folder, not a regular file"},
        {"fault after good entries",
         {import, path("late.dat"), dbOption, db()},
         exits::kExitData,
         "late.dat: index entry 90 (prefix 1300090): card type 9 outside 1 to 8; nothing was changed"},
        {"truncated", {import, path("cut.dat"), dbOption, db()}, exits::kExitData, "cut.dat: the file is truncated"},
        {"empty", {import, path("empty.dat"), dbOption, db()}, exits::kExitData, "empty.dat: the file is empty"},
        {"malformed CSV",
         {import, path("bad.csv"), dbOption, db()},
         exits::kExitData,
         "bad.csv: line 1: expected 4 fields"},
        {"missing database",
         {import, path("phone.dat"), dbOption, path("absent.mdb")},
         exits::kExitDatabase,
         "absent.mdb: cannot open the database"},
        {"not a database",
         {import, path("phone.dat"), dbOption, path("notadb.mdb")},
         exits::kExitDatabase,
         "notadb.mdb: cannot read the database"},
        {"no TMobile",
         {import, path("phone.dat"), dbOption, path("other.mdb")},
         exits::kExitDatabase,
         "other.mdb: the database has no table TMobile"},
        {"stats on no TMobile",
         {QStringLiteral("stats"), dbOption, path("other.mdb")},
         exits::kExitDatabase,
         "no table TMobile"},
    };
    // One snapshot of the seeded table, compared after every case, including the cases aimed at
    // other files.
    const std::vector<std::string> before = dumpTable(local(db()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.status);
        // A failure prints nothing to stdout.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        // rfind with a start of 0 only matches at the front, so this checks that the message
        // begins with the program's name.
        EXPECT_TRUE(run.err.rfind("tarvel-prefixes: ", 0) == 0) << run.err;
        // A single newline means the error is exactly one line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(dumpTable(local(db())), before);
    }
    // Opening an absent database must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(path("absent.mdb")));
}

TEST_F(PrefixesTool, StatsShowsCoverageByBlockAndType)
{
    // The second insert runs past 1999999: 1999990 to 1999999 lie inside the counted span and
    // 2000000 to 2000005 outside it.
    execSql(local(db()), "insert into TMobile values(1300050, 1300149, '山东省', '济南市', '中国移动');"
                         "insert into TMobile values(1999990, 2000005, 'x', 'y', '中国广电');");
    const ToolRun run = runTool({QStringLiteral("stats"), QStringLiteral("--db"), db()});
    EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
    // 1300000..1300149 and 1300500 in block 130, 1999990..1999999 in block 199; 6 beyond.
    EXPECT_TRUE(contains(run.out,
                         "4 records hold 161 of the 700,000 prefixes from 1300000 to 1999999 (and 6 outside them)\n"
                         "learned from the web: 1 record, 0 of them with empty texts\n"))
        << run.out;
    // Block 130 counts each prefix once even where records overlap: 1300000 to 1300149 is 150,
    // plus 1300500, makes 151 of 10,000, or 1.5%.
    EXPECT_TRUE(contains(run.out, "\n130         151     1.5%\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "\n131           0     0.0%\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "\n199          10     0.1%\n")) << run.out;
    // Per type, a record counts its full length, overlaps and prefixes past 1999999 included: 中国广电
    // counts all 16 of 1999990 to 2000005.
    EXPECT_TRUE(contains(run.out, "\n     100  中国移动\n     100  中国联通\n      16  中国广电\n       1  联通\n"))
        << run.out;
}

TEST_F(PrefixesTool, StatsCountsLearnedRecordsAndTheEmptyOnes)
{
    // The seed's 1300500 and the three rows with a one-blank city make the 4 learned records;
    // 1360000, whose city is empty rather than a blank, is not counted. 1370000 and 1370001 have
    // nothing in province and type but blanks, empty text or NULL, making the 2 empty ones;
    // 1370002 has a type.
    execSql(local(db()), "insert into TMobile values(1370000, 1370000, '', ' ', '');"
                         "insert into TMobile values(1370001, 1370001, NULL, ' ', '  ');"
                         "insert into TMobile values(1370002, 1370002, '', ' ', '中国电信');"
                         "insert into TMobile values(1360000, 1360000, '', '', '');");
    const ToolRun run = runTool({QStringLiteral("stats"), QStringLiteral("--db"), db()});
    EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
    EXPECT_TRUE(contains(run.out, "\nlearned from the web: 4 records, 2 of them with empty texts\n")) << run.out;
}

TEST_F(PrefixesTool, ForgetRemovesOnlyLearnedRecordsAndReportsEachPrefix)
{
    // The seed's range, a record an import wrote, learned answers (one inside the seed's range)
    // and learned records with empty texts, as earlier versions stored them.
    execSql(local(db()), "insert into TMobile values(1300050, 1300050, '山东省', '青岛市', '中国联通');"
                         "insert into TMobile values(1300001, 1300001, '山东', ' ', '联通');"
                         "insert into TMobile values(1370000, 1370000, '', ' ', '');"
                         "insert into TMobile values(1370001, 1370001, ' ', ' ', NULL);");
    // The table with every row, from which each case's expected result is made by removing the
    // rows it names.
    const std::vector<std::string> all = dumpTable(local(db()));
    // Keeps the order of all and drops each line listed in gone.
    const auto without = [&](const std::vector<std::string>& gone) {
        std::vector<std::string> lines;
        std::copy_if(all.begin(), all.end(), std::back_inserter(lines),
                     [&](const std::string& line) { return std::find(gone.begin(), gone.end(), line) == gone.end(); });
        return lines;
    };
    const QString forget = QStringLiteral("forget");
    const QString empty = QStringLiteral("--empty");
    const struct {
        const char* what;
        QStringList arguments;
        std::string report;
        std::vector<std::string> gone;
    } cases[] = {
        {"learned prefixes, one inside the seed's range",
         {forget, QStringLiteral("1300500"), QStringLiteral("1300001")},
         ": 2 learned records forgotten\n1300500: 1 learned record forgotten\n1300001: 1 learned record "
         "forgotten\n",
         {"1300500-1300500 山东| |联通", "1300001-1300001 山东| |联通"}},
        {"a seed prefix, an imported one and one nobody holds",
         {forget, QStringLiteral("1300000"), QStringLiteral("1300050"), QStringLiteral("1990000")},
         ": 0 learned records forgotten\n1300000: no learned record, nothing forgotten\n1300050: no learned "
         "record, nothing forgotten\n1990000: no learned record, nothing forgotten\n",
         {}},
        {"the empty ones",
         {forget, empty},
         ": 2 learned records forgotten\nempty texts: 2 learned records forgotten\n",
         {"1370000-1370000 | |", "1370001-1370001  | |<null>"}},
        {"a prefix and the empty ones",
         {forget, QStringLiteral("1300500"), empty},
         ": 3 learned records forgotten\n1300500: 1 learned record forgotten\nempty texts: 2 learned records "
         "forgotten\n",
         {"1300500-1300500 山东| |联通", "1370000-1370000 | |", "1370001-1370001  | |<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(db());
        makeDatabase(local(db()), {{1300000, 1300099, "山东省", "济南市", "中国联通"},
                                   {1300500, 1300500, "山东", " ", "联通"},
                                   {1300050, 1300050, "山东省", "青岛市", "中国联通"},
                                   {1300001, 1300001, "山东", " ", "联通"},
                                   {1370000, 1370000, "", " ", ""}});
        execSql(local(db()), "insert into TMobile values(1370001, 1370001, ' ', ' ', NULL)");
        // Each case rebuilds the same table and checks it equals all, so no case depends on what
        // an earlier one removed.
        ASSERT_EQ(dumpTable(local(db())), all);
        const ToolRun run = runTool(c.arguments + QStringList{QStringLiteral("--db"), db()});
        EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
        EXPECT_EQ(run.err, "");
        // The report starts with the database path, then the total, then one line for each prefix
        // given or for --empty, in the order given.
        EXPECT_EQ(run.out, local(db()) + c.report);
        EXPECT_EQ(dumpTable(local(db())), without(c.gone));
        EXPECT_EQ(indexMismatches(local(db())), 0);
    }
}

TEST_F(PrefixesTool, ForgetWaitsForAnotherWriterAndRefusesWrongCalls)
{
    // Another program stores a web answer and commits a little later: forget waits for it, and
    // forgets what it stored.
    sqlite3* other = nullptr;
    // A second connection holds the write lock through begin immediate, with its insert not yet
    // committed.
    ASSERT_EQ(sqlite3_open(local(db()).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "begin immediate; insert into TMobile values(1990000, 1990000, '江苏', ' ', '中国电信')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Commits after half a second on another thread, while the tool is already running and has to
    // wait for the lock.
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    const ToolRun waited = runTool({QStringLiteral("forget"), QStringLiteral("1990000"), QStringLiteral("--db"), db()});
    // Joined before the connection is closed, so the commit never runs on a closed handle.
    commitLater.join();
    sqlite3_close(other);
    EXPECT_EQ(waited.exitCode, exits::kExitOk) << waited.err;
    // The leading newline matches a line after the first, which names the database.
    EXPECT_TRUE(contains(waited.out, "\n1990000: 1 learned record forgotten\n")) << waited.out;

    const QString forget = QStringLiteral("forget");
    const QString dbOption = QStringLiteral("--db");
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        const char* message;
    } cases[] = {
        {"forget alone", {forget, dbOption, db()}, exits::kExitUsage, "forget takes PREFIX... or --empty"},
        {"a number for a prefix",
         {forget, QStringLiteral("13005001234"), dbOption, db()},
         exits::kExitUsage,
         "13005001234 is no prefix"},
        {"letters after a sound prefix",
         {forget, QStringLiteral("1300500"), QStringLiteral("13005x0"), dbOption, db()},
         exits::kExitUsage,
         "13005x0 is no prefix"},
        {"--empty with stats",
         {QStringLiteral("stats"), QStringLiteral("--empty"), dbOption, db()},
         exits::kExitUsage,
         "--empty goes with forget only"},
        {"a missing database",
         {forget, QStringLiteral("--empty"), dbOption, path("absent.mdb")},
         exits::kExitDatabase,
         "absent.mdb: cannot open the database"},
    };
    // Taken after the forget above, so each refused call is checked to leave the table as that run
    // left it.
    const std::vector<std::string> before = dumpTable(local(db()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(dumpTable(local(db())), before);
    }
}

// Run without --db, the copied program has to use the myid.mdb in its own folder, the one SetUp
// seeded.
TEST_F(PrefixesTool, TheDefaultDatabaseIsTheOneBesideTheProgram)
{
    // A copy of the program in the test's folder finds the folder's myid.mdb.
    const QString program = path("tarvel-prefixes");
    ASSERT_TRUE(QFile::copy(builtTool(), program));
    // Adds owner-execute so the copy can be started as a program.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    PhoneDatWriter w;
    w.place(1300100, "山东|济南|250000|0531", 2);
    const ToolRun run = runTool({QStringLiteral("import"), writeDat(w)}, program);
    EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
    // The imported 1300100 joins the seed's Jinan range, showing the write went to this folder's
    // database.
    EXPECT_EQ(dumpTable(local(db())).front(), "1300000-1300100 山东省|济南市|中国联通");

    const ToolRun help = runTool({QStringLiteral("--help")}, program);
    // --help exits with success and writes its usage to stdout.
    EXPECT_EQ(help.exitCode, exits::kExitOk);
    EXPECT_TRUE(contains(help.out, "import FILE")) << help.out;
}

TEST(GroupedDigits, CommasBetweenGroupsOfThree)
{
    // A negative number keeps its sign in front of the first group, and a number of three digits
    // or fewer gets no comma.
    const std::pair<long long, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {321047, "321,047"}, {1234567, "1,234,567"}, {-1000, "-1,000"}};
    for (const auto& [n, text] : cases) {
        EXPECT_EQ(tarvel::tools::prefixes::groupedDigits(n), text);
    }
}
