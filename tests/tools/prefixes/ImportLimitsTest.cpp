// tarvel-prefixes import against files it must refuse and conditions it must survive: lines
// that break the file's encoding, names either reader must refuse, files past the size limit,
// FIFOs, folders and devices, memory and disk running out. Each ends with one line, its status,
// and the table unchanged.
#include "support/LimitedProcess.h"
#include "support/PrefixFixtures.h"

#include "tools/ExitStatus.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel::tools::prefixes::test;
using tarvel::testsupport::ChildLimits;
using tarvel::testsupport::LimitedRun;
namespace exits = tarvel::tools;

namespace {

class ImportLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        makeDatabase(local(db()), {{1300000, 1300099, "山东省", "济南市", "中国联通"}});
        m_before = dumpTable(local(db()));
    }
    QString path(const char* name) const { return m_dir.path() + u'/' + QString::fromUtf8(name); }
    QString db() const { return path("myid.mdb"); }
    QStringList importArguments(const QString& file) const
    {
        return {QStringLiteral("import"), file, QStringLiteral("--db"), db()};
    }

    // One line on standard error holding message, and the table as it was.
    void expectRefused(const std::string& err, const std::string& message) const
    {
        EXPECT_EQ(err.rfind("tarvel-prefixes: ", 0), 0u) << err;
        EXPECT_NE(err.find(message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(dumpTable(local(db())), m_before);
    }

    // The database file's bytes.
    QByteArray dbBytes() const
    {
        QFile file(db());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The least address space, to a MiB, in which the tool gets as far as reading a file: it
    // refuses an empty one then. 0 when it does not get there in 1 GiB.
    rlim_t addressSpaceToReadAFile() const
    {
        writeFile(path("empty.dat"), "");
        const auto reads = [&](rlim_t bytes) {
            ChildLimits limits;
            limits.addressSpace = bytes;
            const LimitedRun run = runLimited(builtTool(), importArguments(path("empty.dat")), {}, limits);
            return !run.killed && run.status == exits::kExitData && run.err.contains("the file is empty");
        };
        rlim_t enough = rlim_t(1) << 30;
        if (!reads(enough)) {
            return 0;
        }
        rlim_t tooLittle = 0;
        while (enough - tooLittle > (rlim_t(1) << 20)) {
            const rlim_t middle = tooLittle + (enough - tooLittle) / 2;
            (reads(middle) ? enough : tooLittle) = middle;
        }
        return enough;
    }

    // A sparse file of size bytes: its length costs no disk.
    QString sparseFile(const char* name, off_t size) const
    {
        const QString file = path(name);
        writeFile(file, "");
        EXPECT_EQ(::truncate(local(file).c_str(), size), 0);
        return file;
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::string> m_before;
};

// GBK bytes of "山东" and "济南".
const std::string kGbkShandong = "\xC9\xBD\xB6\xAB";
const std::string kGbkJinan = "\xBC\xC3\xC4\xCF";

// lead followed by n times "东", two bytes in GBK (three in UTF-8).
std::string withDong(const std::string& lead, int n)
{
    std::string name = lead;
    for (int i = 0; i < n; ++i) {
        name += "东";
    }
    return name;
}

// text with every "{}" replaced by value.
std::string filledIn(std::string text, const std::string& value)
{
    for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + value.size())) {
        text.replace(at, 2, value);
    }
    return text;
}

} // namespace

TEST_F(ImportLimits, AMixedEncodingOrAControlCharacterRefusesTheFileNamingTheLine)
{
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"UTF-8, then a GBK line",
         "号段,省,市,类型\n1300100,山东,济南,1\n1300101," + kGbkShandong + "," + kGbkJinan + ",1\n",
         "mixed.csv: line 3: the text is not UTF-8, while line 1 made the file UTF-8; nothing was changed"},
        {"GBK, then a UTF-8 line", "1300100," + kGbkShandong + "," + kGbkJinan + ",1\n\n1300101,山东,济南,1\n",
         "mixed.csv: line 3: the text is UTF-8, while line 1 made the file GBK; nothing was changed"},
        {"an escape sequence in a city", "1300100,山东,\"\x1b]0;owned\x07\",1\n",
         "mixed.csv: line 1: the city holds a control character; nothing was changed"},
        {"a province past 255 bytes", "1300100," + std::string(300, 'p') + ",c,1\n",
         "mixed.csv: line 1: the province is longer than 255 bytes in GBK; nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("mixed.csv"), c.text);
        const ToolRun run = runTool(importArguments(path("mixed.csv")));
        EXPECT_EQ(run.exitCode, exits::kExitData);
        EXPECT_EQ(run.out, "");
        expectRefused(run.err, c.message);
    }
}

TEST_F(ImportLimits, AFileOver64MiBIsRefusedUnread)
{
    const std::string tooLarge = "the file is larger than 64 MiB, the most an import reads; nothing was changed";
    // One byte over; a CSV and a phone.dat alike.
    for (const char* name : {"huge.dat", "huge.csv"}) {
        SCOPED_TRACE(name);
        const ToolRun run = runTool(importArguments(sparseFile(name, (off_t(64) << 20) + 1)));
        EXPECT_EQ(run.exitCode, exits::kExitData);
        expectRefused(run.err, std::string(name) + ": " + tooLarge);
    }
    // At the limit the file is read and judged by what it holds.
    const ToolRun atLimit = runTool(importArguments(sparseFile("limit.dat", off_t(64) << 20)));
    EXPECT_EQ(atLimit.exitCode, exits::kExitData);
    EXPECT_EQ(atLimit.err.find("larger than"), std::string::npos) << atLimit.err;
}

TEST_F(ImportLimits, EveryReaderRefusesTheSameNames)
{
    // The prefix after a sound one gets these names, in a CSV file and in a phone.dat. "{}"
    // stands for the offset of the phone.dat record.
    const struct {
        const char* name;
        std::string province;
        std::string city;
        std::string csvReason;
        std::string datReason;
    } cases[] = {
        {"an escape sequence", "山东", "\x1b]0;owned\x07", "line 3: the city holds a control character",
         "index entry 1 (prefix 1300101): the city of the record at offset {} holds a control character"},
        {"a 0x01 byte", "山\x01东", "济南", "line 3: the province holds a control character",
         "index entry 1 (prefix 1300101): the province of the record at offset {} holds a control character"},
        {"DEL", "山东", "济南\x7F", "line 3: the city holds a control character",
         "index entry 1 (prefix 1300101): the city of the record at offset {} holds a control character"},
        {"a C1 control (CSI, U+009B)", "山东",
         "济\xC2\x9B"
         "31m南",
         "line 3: the city holds a control character",
         "index entry 1 (prefix 1300101): the city of the record at offset {} holds a control character"},
        {"a province of 256 bytes in GBK", withDong("", 128), "济南",
         "line 3: the province is longer than 255 bytes in GBK",
         "index entry 1 (prefix 1300101): the province of the record at offset {} is longer than 255 bytes in GBK"},
        {"a city of 300 bytes in GBK", "山东", withDong("", 150), "line 3: the city is longer than 255 bytes in GBK",
         "index entry 1 (prefix 1300101): the city of the record at offset {} is longer than 255 bytes in GBK"},
        // 254 bytes, and the "市" the table's convention adds makes 256.
        {"a city past 255 bytes once named", "山东", withDong("", 127),
         "prefix 1300101: the city, as the table writes it, is longer than 255 bytes in GBK",
         "prefix 1300101: the city, as the table writes it, is longer than 255 bytes in GBK"},
    };
    const QByteArray before = dbBytes();
    ASSERT_FALSE(before.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("bad.csv"),
                  "号段,省,市,类型\n1300100,山东,济南,1\n1300101,\"" + c.province + "\",\"" + c.city + "\",1\n");
        PhoneDatWriter w;
        w.place(1300100, "山东|济南|250000|0531", 1);
        const std::uint32_t offset = w.record(c.province + "|" + c.city + "|250000|0531");
        w.entry(1300101, offset, 1);
        writeFile(path("bad.dat"), w.bytes());
        const std::pair<const char*, std::string> runs[] = {
            {"bad.csv", c.csvReason},
            {"bad.dat", filledIn(c.datReason, std::to_string(offset))},
        };
        for (const auto& [file, reason] : runs) {
            SCOPED_TRACE(file);
            const ToolRun run = runTool(importArguments(path(file)));
            EXPECT_EQ(run.exitCode, exits::kExitData);
            EXPECT_EQ(run.out, "");
            expectRefused(run.err, std::string(file) + ": " + reason + "; nothing was changed");
            EXPECT_EQ(dbBytes(), before);
        }
    }

    // 255 bytes in GBK are taken, as the table writes them: a province no rule renames, and a
    // city that already ends as a city does.
    const std::string province = withDong("a", 127);
    const std::string city = withDong("b", 126) + "市";
    const std::string row = "1300101-1300101 " + province + "|" + city + "|中国移动";
    writeFile(path("edge.csv"), "1300101," + province + "," + city + ",1\n");
    PhoneDatWriter w;
    w.place(1300101, province + "|" + city + "|250000|0531", 1);
    writeFile(path("edge.dat"), w.bytes());
    for (const char* file : {"edge.csv", "edge.dat"}) {
        SCOPED_TRACE(file);
        QFile::remove(db());
        makeDatabase(local(db()), {{1300000, 1300099, "山东省", "济南市", "中国联通"}});
        const ToolRun run = runTool(importArguments(path(file)));
        EXPECT_EQ(run.exitCode, exits::kExitOk) << run.err;
        const std::vector<std::string> table = dumpTable(local(db()));
        EXPECT_NE(std::find(table.begin(), table.end(), row), table.end());
    }
}

TEST_F(ImportLimits, OnlyARegularFileIsOpenedAndRead)
{
    // A FIFO nobody writes to would keep a reader waiting for ever; a run that hangs is killed
    // by runTool after a minute and fails the test.
    const std::string fifo = local(path("data.fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), local(path("link.dat")).c_str()), 0);
    const QString folder = path("folder.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString file;
        const char* kind;
    } cases[] = {
        {path("data.fifo"), "a FIFO"},
        {path("link.dat"), "a FIFO"},
        {folder, "a folder"},
        {QStringLiteral("/dev/null"), "a character device"},
        // A device that never ends, refused before it is read.
        {QStringLiteral("/dev/zero"), "a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ToolRun run = runTool(importArguments(c.file));
        EXPECT_EQ(run.exitCode, exits::kExitData);
        EXPECT_EQ(run.out, "");
        expectRefused(run.err, local(c.file) + ": the file is " + c.kind + ", not a regular file; nothing was changed");
    }
}

TEST_F(ImportLimits, OutOfMemoryEndsWithOneLineAndItsOwnStatus)
{
    if (tarvel::testsupport::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    }
    // What the program holds where it reads the file, then a file far larger than the
    // headroom given on top of that.
    const rlim_t base = addressSpaceToReadAFile();
    ASSERT_GT(base, 0u);
    ChildLimits limits;
    limits.addressSpace = base + (16 << 20);
    const LimitedRun run = runLimited(builtTool(), importArguments(sparseFile("big.dat", off_t(60) << 20)), {}, limits);
    EXPECT_FALSE(run.killed) << "signal " << run.signal;
    EXPECT_EQ(run.status, exits::kExitMemory);
    EXPECT_EQ(run.out, "");
    expectRefused(run.err.toStdString(), "tarvel-prefixes: out of memory");
}

TEST_F(ImportLimits, AFullDiskEndsWithTheIoStatusAndChangesNothing)
{
    // A file system of its own, 1 MiB, mounted where only the tool's run sees it.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0) {
        GTEST_SKIP() << "no mount namespace for a small file system here";
    }
    std::string csv;
    for (int i = 0; i < 40000; ++i) {
        // A city of its own per prefix: no two join into one range.
        csv += std::to_string(1400000 + i) + ",山东,城" + std::to_string(i) + ",1\n";
    }
    writeFile(path("many.csv"), csv);
    const QString small = path("small");
    ASSERT_TRUE(QDir().mkpath(small));
    QProcess shell;
    shell.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$1\" && cp \"$2\" \"$1/myid.mdb\" || exit 99; "
                                "\"$3\" import \"$4\" --db \"$1/myid.mdb\"; status=$?; "
                                "python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("
                                "\"select count(*) from TMobile\").fetchone()[0])' \"$1/myid.mdb\" >&2; "
                                "exit $status"),
                 QStringLiteral("sh"), small, db(), builtTool(), path("many.csv")});
    ASSERT_TRUE(shell.waitForFinished(120000));
    const std::string err = shell.readAllStandardError().toStdString();
    ASSERT_NE(shell.exitCode(), 99) << err;
    EXPECT_EQ(shell.exitCode(), exits::kExitIo) << err;
    EXPECT_EQ(err.rfind("tarvel-prefixes: ", 0), 0u) << err;
    EXPECT_NE(err.find("full"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing was changed\n1\n"), std::string::npos) << err;
}
