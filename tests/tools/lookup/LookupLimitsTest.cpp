// tarvel-lookup against inputs and conditions that would cost it without bound: lines too long
// to hold, a pipe to extract from, memory running out, and a run ended by a signal.
#include "support/LimitedProcess.h"
#include "support/LookupTool.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <string>

#include <sys/stat.h>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

const char* const kHeader = "手机,省,市,类型\r\n";
const char* const kBeijing = ",\"北京市\",\"北京市\",\"中国移动\"\r\n";

QByteArray beijing(const char* key)
{
    return gbkBytes((std::string("\"") + key + "\"" + kBeijing).c_str());
}

class LookupLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = folder.makeDatabase(std::string(kIndexedSchema) +
                                   "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
    }

    QStringList withDb(QStringList arguments) const
    {
        arguments.prepend(m_db);
        arguments.prepend(QStringLiteral("--db"));
        return arguments;
    }

    FixtureFolder folder;
    QString m_db;
};

} // namespace

TEST_F(LookupLimits, ALineLongerThan4KiBIsSkippedAndCounted)
{
    // 4096 bytes are a line, 4097 are too long; long lines across the 1 MiB read blocks, at
    // the end without a line end, and ended by CR LF are skipped all the same.
    const QByteArray atLimit = "13800001111" + QByteArray(4096 - 11, 'x');
    const QByteArray overLimit = "13800002222" + QByteArray(4097 - 11, 'x');
    const QByteArray huge = "13800003333" + QByteArray(3 << 20, '7');
    const struct {
        const char* name;
        QByteArray input;
        QByteArray rows;
        int longLines;
    } cases[] = {
        {"4096 bytes", atLimit + "\n", gbkBytes(("\"" + atLimit.toStdString() + "\"" + kBeijing).c_str()), 0},
        {"4097 bytes", overLimit + "\n13800004444\n", beijing("13800004444"), 1},
        {"3 MiB between two numbers", "13800001234\n" + huge + "\r\n13800005678\n",
         beijing("13800001234") + beijing("13800005678"), 1},
        {"long lines at the start and the end", huge + "\n13800001234\r\n" + overLimit + "\r" + huge,
         beijing("13800001234"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From a file and through a pipe.
        const QString file = folder.writeFile(QStringLiteral("long.txt"), c.input);
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(piped ? "pipe" : "file");
            const ToolRun run = runLookupTool(withDb(piped ? QStringList{} : QStringList{file}), piped ? c.input : "");
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_EQ(run.out, gbkBytes(kHeader) + c.rows);
            const QByteArray counted = c.longLines == 0
                                           ? QByteArray("longer than")
                                           : QByteArray::number(c.longLines) + (c.longLines == 1 ? " line" : " lines") +
                                                 " longer than 4 KiB skipped";
            EXPECT_EQ(run.err.contains(counted), c.longLines > 0) << run.err.toStdString();
        }
    }
}

TEST_F(LookupLimits, ExtractFromAPipeStreamsWithTheSameRowsAsFromAFile)
{
    // Numbers across the extractor's blocks and a run of digits longer than any block.
    QByteArray text;
    for (int i = 0; i < 40000; ++i) {
        text += "客户 1380000" + QByteArray::number(1000 + i % 9000) + ", tel: ";
    }
    text += QByteArray(5 << 20, '9');
    text += " 13800009999";
    const QString file = folder.writeFile(QStringLiteral("text.txt"), text);

    const ToolRun fromFile = runLookupTool(withDb({QStringLiteral("--extract"), file}));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    EXPECT_EQ(fromFile.out.count("\r\n"), 1 + 40000 + 1);
    EXPECT_TRUE(fromFile.out.endsWith(beijing("13800009999")));

    // The pipe is scanned as it arrives, never copied: the program may not write a file of
    // even 1 MiB, and still gives every row.
    ChildLimits noFiles;
    noFiles.fileSize = 1 << 20;
    const LimitedRun fromPipe = runLimited(lookupToolPath(), withDb({QStringLiteral("--extract")}), text, noFiles);
    EXPECT_FALSE(fromPipe.killed) << "signal " << fromPipe.signal;
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err.toStdString();
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_EQ(fromPipe.err, fromFile.err);
}

TEST_F(LookupLimits, OutOfMemoryEndsWithOneLineAndItsOwnStatus)
{
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    }
    // What the program holds with the small table, measured where it opens its input; then a
    // table whose texts need far more than the headroom given on top.
    const std::string fifo = QFile::encodeName(folder.path(QStringLiteral("numbers.fifo"))).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const rlim_t base = addressSpaceAtFifo(lookupToolPath(), withDb({QString::fromStdString(fifo)}), fifo);
    ASSERT_GT(base, 0u);
    const QString large = folder.makeDatabase(
        std::string(kIndexedSchema) +
            "with recursive n(x) as (select 0 union all select x + 1 from n where x < 19999) "
            "insert into TMobile select 1300000 + x, 1300000 + x, hex(randomblob(200)), hex(randomblob(200)), "
            "hex(randomblob(200)) from n;",
        QStringLiteral("large.mdb"));

    ChildLimits limits;
    limits.addressSpace = base + (16 << 20);
    const LimitedRun run = runLimited(lookupToolPath(), {QStringLiteral("--db"), large}, "13800001234\n", limits);
    EXPECT_FALSE(run.killed) << "signal " << run.signal;
    EXPECT_EQ(run.status, tools::kExitMemory);
    EXPECT_TRUE(run.err.startsWith("tarvel-lookup: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("out of memory")) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    // With the table's memory to spare the same run succeeds.
    const ToolRun roomy = runLookupTool({QStringLiteral("--db"), large}, "13000001234\n");
    EXPECT_EQ(roomy.status, 0) << roomy.err.toStdString();
}

TEST_F(LookupLimits, ASignalThatEndsTheRunRemovesTheTemporaryOutput)
{
    const QString output = folder.writeFile(QStringLiteral("out.csv"), "yesterday's results\r\n");
    const QDir dir(folder.path({}));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess process;
        // A test run in the background may have inherited these signals ignored.
        process.setChildProcessModifier([] {
            for (const int ending : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(ending, SIG_DFL);
            }
        });
        process.start(lookupToolPath(), withDb({QStringLiteral("-o"), output}));
        ASSERT_TRUE(process.waitForStarted(10000));
        process.write("13800001234\n");
        // The run is under way once its temporary file is there; standard input stays open.
        bool started = false;
        for (int attempt = 0; attempt < 3000 && !started; ++attempt) {
            started = dir.entryList({QStringLiteral("out.csv.*")}, QDir::Files).size() == 1;
            if (!started) {
                QThread::msleep(10);
            }
        }
        ASSERT_TRUE(started);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));

        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), signal);
        EXPECT_EQ(dir.entryList({QStringLiteral("out.csv*")}, QDir::Files), QStringList{QStringLiteral("out.csv")});
        EXPECT_EQ(folder.readFile(QStringLiteral("out.csv")), "yesterday's results\r\n");
    }
}
