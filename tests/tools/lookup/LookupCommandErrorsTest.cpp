// tarvel-lookup's failures: each is one line on standard error naming the file and the
// reason, with the exit status of its kind, and leaves an existing output file as it was.
#include "support/LookupTool.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

#include <unistd.h>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

// Fixture: each test gets its own FixtureFolder holding a one-range database and a one-line
// numbers file, and adds its broken files and folders beside them.
class LookupCommandErrors : public ::testing::Test {
protected:
    // The single TMobile row covers 1380000..1389999, so 13800001234 in numbers.txt is a hit; any
    // run that fails must fail for the reason the case sets up, not for a missing match.
    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
        m_numbers = folder.writeFile(QStringLiteral("numbers.txt"), "13800001234\n");
    }

    FixtureFolder folder;
    // Path of the good fixture database; cases that test inputs and outputs pass it so that only
    // the file under test can fail.
    QString m_db;
    // Path of numbers.txt, the input the output-conflict test later checks is still byte for byte
    // "13800001234\n".
    QString m_numbers;
};

// One line, starting with the program's name and holding every expected piece.
void expectOneLine(const ToolRun& run, const QStringList& pieces)
{
    // The prefix is the program's name followed by a colon and a space, as every failure message
    // is expected to begin.
    EXPECT_TRUE(run.err.startsWith("tarvel-lookup: ")) << run.err.toStdString();
    // Exactly one newline in all: a second message, or a summary printed after the error, would
    // fail here.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    // Each piece is sought in the UTF-8 decoded text, so paths and reasons compare as strings; a
    // piece may sit anywhere in the line.
    for (const QString& piece : pieces) {
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(piece))
            << run.err.toStdString() << " lacks " << piece.toStdString();
    }
}

// Every case runs the tool once and faces the same four checks: no crash, the status of its kind,
// nothing on standard output, and one error line.
TEST_F(LookupCommandErrors, EachKindOfFailureHasItsStatus)
{
    // A file that exists and can be read but holds only text, so the failure is told apart from a
    // missing database.
    const QString notDatabase = folder.writeFile(QStringLiteral("text.mdb"), QByteArray(4096, 'x'));
    // A real database without TMobile: opening succeeds and the message must name the missing
    // table.
    const QString noTable = folder.makeDatabase("create table Other(a);", QStringLiteral("other.mdb"));
    const QString missing = folder.path(QStringLiteral("missing.txt"));
    // None of the folders on this path is made, so only creating the output can fail.
    const QString noFolder = folder.path(QStringLiteral("no/such/folder/out.csv"));
    // A folder given as an input must fail with the system's "Is a directory" reason.
    QDir(folder.path({})).mkdir(QStringLiteral("adir"));
    const QString directory = folder.path(QStringLiteral("adir"));

    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QStringList pieces;
    } cases[] = {
        {"unknown option",
         {QStringLiteral("--db"), m_db, QStringLiteral("--frobnicate")},
         tools::kExitUsage,
         {QStringLiteral("frobnicate"), QStringLiteral("--help")}},
        {"option without its value",
         {QStringLiteral("--db"), m_db, m_numbers, QStringLiteral("-o")},
         tools::kExitUsage,
         {QStringLiteral("o")}},
        {"database missing",
         {QStringLiteral("--db"), folder.path(QStringLiteral("none.mdb")), m_numbers},
         tools::kExitDatabase,
         {QStringLiteral("none.mdb"), QStringLiteral("unable to open")}},
        {"not a database",
         {QStringLiteral("--db"), notDatabase, m_numbers},
         tools::kExitDatabase,
         {QStringLiteral("text.mdb"), QStringLiteral("not a database")}},
        {"no table TMobile",
         {QStringLiteral("--db"), noTable, m_numbers},
         tools::kExitDatabase,
         {QStringLiteral("other.mdb"), QStringLiteral("TMobile")}},
        {"input missing",
         {QStringLiteral("--db"), m_db, m_numbers, missing},
         tools::kExitIo,
         {QStringLiteral("missing.txt"), QStringLiteral("No such file")}},
        {"input is a folder",
         {QStringLiteral("--db"), m_db, directory},
         tools::kExitIo,
         {QStringLiteral("adir"), QStringLiteral("Is a directory")}},
        {"output folder missing",
         {QStringLiteral("--db"), m_db, QStringLiteral("-o"), noFolder, m_numbers},
         tools::kExitIo,
         {QStringLiteral("out.csv"), QStringLiteral("No such file")}},
        {"disk full",
         {QStringLiteral("--db"), m_db, QStringLiteral("-o"), QStringLiteral("/dev/full"), m_numbers},
         tools::kExitIo,
         {QStringLiteral("/dev/full"), QStringLiteral("No space left")}},
    };
    // Cases run one after another in the same folder; none of them writes a file the next one
    // depends on.
    for (const auto& c : cases) {
        // The case's name is attached to any failure inside this iteration.
        SCOPED_TRACE(c.name);
        const ToolRun run = runLookupTool(c.arguments);
        // A crash is checked first, since the exit code means nothing after a signal.
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, c.status);
        // Even the "disk full" case, whose output goes to /dev/full where every write fails, must
        // print no rows to standard output.
        EXPECT_TRUE(run.out.isEmpty());
        expectOneLine(run, c.pieces);
    }
}

// The tool must not replace the named output until every input has been read and written without
// error.
TEST_F(LookupCommandErrors, AFailedRunLeavesTheOldOutputFile)
{
    // The second input fails after the first has been looked up and written out.
    const QString output = folder.writeFile(QStringLiteral("out.csv"), "yesterday's results\r\n");
    // The folder is given as the second input, so the failure comes after numbers.txt has already
    // produced rows.
    QDir(folder.path({})).mkdir(QStringLiteral("adir"));
    const ToolRun run = runLookupTool(
        {QStringLiteral("--db"), m_db, QStringLiteral("-o"), output, m_numbers, folder.path(QStringLiteral("adir"))});
    EXPECT_EQ(run.status, tools::kExitIo);
    expectOneLine(run, {QStringLiteral("adir")});
    // The old contents, CR LF included, must survive byte for byte.
    EXPECT_EQ(folder.readFile(QStringLiteral("out.csv")), "yesterday's results\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.path({})).entryList({QStringLiteral("out.csv*")}, QDir::Files).size(), 1);
}

TEST_F(LookupCommandErrors, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten)
{
    // The expected contents of numbers.txt, checked after every refused run.
    const QByteArray numbers = "13800001234\n";
    const QString other = folder.writeFile(QStringLiteral("other.txt"), "13800005678\n");
    const QString dir = folder.path({});
    // A hard link gives numbers.txt a second name with no path in common, so comparing paths alone
    // cannot catch it.
    ASSERT_EQ(::link(QFile::encodeName(m_numbers).constData(),
                     QFile::encodeName(folder.path(QStringLiteral("hard.txt"))).constData()),
              0);
    // On Unix QFile::link makes a symbolic link; both links point at numbers.txt, one used as
    // output and one as input.
    ASSERT_TRUE(QFile::link(m_numbers, folder.path(QStringLiteral("out-link.csv"))));
    ASSERT_TRUE(QFile::link(m_numbers, folder.path(QStringLiteral("in-link.txt"))));
    QDir(dir).mkdir(QStringLiteral("sub"));
    // The same file spelled through sub/.., which differs as text but resolves to numbers.txt.
    const QString roundabout = dir + QStringLiteral("/sub/../numbers.txt");
    const QString notYet = folder.path(QStringLiteral("new.txt"));
    // new.txt does not exist yet, so the two spellings cannot be matched by looking at an existing
    // file.
    const QString notYetAgain = dir + QStringLiteral("/sub/../new.txt");
    // Hidden entries are listed too, so a dot-named temporary file left behind would change the
    // listing.
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // The shell gives the runs that read standard input from the file or write standard output to it.
    const auto shell = [](const QString& script, const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, lookupToolPath()} + arguments);
        ToolRun run;
        // On timeout the failure is recorded and a default ToolRun comes back, which then fails
        // the case's checks.
        if (!process.waitForFinished(60000)) {
            ADD_FAILURE() << "the shell did not finish";
            return run;
        }
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    };
    // Each case holds a callable, so the shell cases and the direct runs share one loop.
    const struct {
        const char* name;
        std::function<ToolRun()> run;
        QStringList pieces;
    } cases[] = {
        {"by the same path",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"), m_numbers, m_numbers});
         },
         {m_numbers}},
        {"by another spelling of the path, as the second input",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"), roundabout, other, m_numbers});
         },
         {roundabout, m_numbers}},
        {"by a hard link",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"),
                                   folder.path(QStringLiteral("hard.txt")), m_numbers});
         },
         {QStringLiteral("hard.txt"), m_numbers}},
        {"through a symbolic link as the output",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"),
                                   folder.path(QStringLiteral("out-link.csv")), m_numbers});
         },
         {QStringLiteral("out-link.csv"), m_numbers}},
        {"through a symbolic link as the input",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"), m_numbers,
                                   folder.path(QStringLiteral("in-link.txt"))});
         },
         {m_numbers, QStringLiteral("in-link.txt")}},
        {"a file not there yet, named twice",
         [&] {
             return runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-o"), notYet, notYetAgain});
         },
         {notYet, notYetAgain}},
        {"standard input read from the output",
         [&] {
             // The shell opens numbers.txt as standard input before the tool starts, and -o names
             // the same file.
             return shell(QStringLiteral("\"$0\" --db \"$1\" -o \"$2\" < \"$2\""), {m_db, m_numbers});
         },
         {m_numbers, QStringLiteral("standard input")}},
        {"standard output appended to an input",
         [&] {
             // The append redirection opens numbers.txt without truncating it, so a refused run
             // leaves it unchanged.
             return shell(QStringLiteral("\"$0\" --db \"$1\" \"$2\" >> \"$2\""), {m_db, m_numbers});
         },
         {QStringLiteral("standard output"), m_numbers}},
        {"without --db",
         [&] {
             // The conflict is refused even when --db is not given.
             return runLookupTool({QStringLiteral("-o"), m_numbers, m_numbers});
         },
         {m_numbers}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = c.run();
        EXPECT_FALSE(run.crashed);
        // Every kind of conflict is a usage error, not an I/O one.
        EXPECT_EQ(run.status, tools::kExitUsage);
        EXPECT_TRUE(run.out.isEmpty());
        expectOneLine(run, c.pieces);
        // The input as it was, and no output or temporary file beside it.
        EXPECT_EQ(folder.readFile(QStringLiteral("numbers.txt")), numbers);
        // The listing is compared after every case, so a stray file would also fail each later
        // case.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // Another file with the same bytes, or a link to another file, is written as usual.
    const QString copy = folder.writeFile(QStringLiteral("copy.txt"), numbers);
    // copy.txt has the same bytes as numbers.txt but is another file, and the input arrives
    // through the symbolic link; -q silences the summary on standard error.
    const ToolRun run = runLookupTool({QStringLiteral("--db"), m_db, QStringLiteral("-q"), QStringLiteral("-o"), copy,
                                       folder.path(QStringLiteral("in-link.txt"))});
    EXPECT_EQ(run.status, tools::kExitOk) << run.err.toStdString();
    // The GBK header proves copy.txt was written over, while numbers.txt behind the link stays as
    // it was.
    EXPECT_TRUE(folder.readFile(QStringLiteral("copy.txt")).startsWith(gbkBytes("手机,省,市,类型\r\n")));
    EXPECT_EQ(folder.readFile(QStringLiteral("numbers.txt")), numbers);
}

TEST_F(LookupCommandErrors, ADamagedUserCopyIsADatabaseErrorByEitherPath)
{
    // An installed tree: the program in bin/, the seed in share/tarvel/, and a user whose copy
    // is no database.
    const QString tree = folder.path(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/usr/bin")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/usr/share/tarvel")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/home/data/tarvel")));
    const QString program = tree + QStringLiteral("/usr/bin/tarvel-lookup");
    // The program runs from the tree's usr/bin, beside usr/share/tarvel, where the good seed is
    // placed.
    ASSERT_TRUE(QFile::copy(lookupToolPath(), program));
    ASSERT_TRUE(QFile::copy(m_db, tree + QStringLiteral("/usr/share/tarvel/myid.mdb")));
    const QString copy = tree + QStringLiteral("/home/data/tarvel/myid.mdb");
    {
        // The user's copy is replaced by 8192 bytes of text; the seed beside the program stays a
        // valid database.
        QFile damaged(copy);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The C locale keeps system reason texts in their untranslated form for the piece checks.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // HOME and XDG_DATA_HOME point into the tree; the expected message names copy in both runs, so
    // the default path must resolve to home/data/tarvel/myid.mdb.
    environment.insert(QStringLiteral("HOME"), tree + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), tree + QStringLiteral("/home/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), tree + QStringLiteral("/home/cache"));

    // One run without --db and one naming the damaged copy directly: both must give the database
    // status, not fall back to the seed.
    for (const QStringList& database : {QStringList{}, QStringList{QStringLiteral("--db"), copy}}) {
        SCOPED_TRACE(database.isEmpty() ? "the default path" : "--db");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, database + QStringList{m_numbers});
        ASSERT_TRUE(process.waitForFinished(60000));
        ToolRun run;
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, tools::kExitDatabase);
        EXPECT_TRUE(run.out.isEmpty());
        expectOneLine(run, {copy, QStringLiteral("not a database")});
    }
}

TEST_F(LookupCommandErrors, AReaderThatGoesAwayIsAFailedWrite)
{
    // 100000 identical hits give far more output than head reads, so writes continue after the
    // reader has left.
    QByteArray many;
    for (int i = 0; i < 100000; ++i) {
        many += "13800001234\n";
    }
    const QString input = folder.writeFile(QStringLiteral("many.txt"), many);
    // head reads one byte and leaves: the rest of the output has nowhere to go.
    QProcess shell;
    // bash supplies PIPESTATUS, and exit passes on the tool's status instead of head's.
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"),
                                              QStringLiteral("\"$0\" --db \"$1\" \"$2\" | head -c 1 >/dev/null; "
                                                             "exit \"${PIPESTATUS[0]}\""),
                                              lookupToolPath(), m_db, input});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // The status must be the tool's own I/O status, so the tool has to outlive the closed pipe and
    // report the failed write itself.
    EXPECT_EQ(shell.exitCode(), tools::kExitIo);
    const QByteArray err = shell.readAllStandardError();
    EXPECT_TRUE(err.startsWith("tarvel-lookup: standard output: Broken pipe")) << err.toStdString();
}

} // namespace
