// The names -o and --summary take: every name the file system takes, the longest ones included
// (the temporary beside the file is named within the folder's longest name), and a name holding
// a line end or a terminal's escape, which a failure line shows escaped on its one line.
#include "support/LookupTool.h"

#include "tools/ExitStatus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace tarvel;
using namespace tarvel::testsupport;

namespace {

std::string repeat(const std::string& piece, std::size_t bytes)
{
    std::string text;
    while (text.size() + piece.size() <= bytes) {
        text += piece;
    }
    return text;
}

} // namespace

TEST(OutputNames, EveryNameTheFileSystemTakesIsWritten)
{
    FixtureFolder folder;
    const QString db = folder.makeDatabase(
        std::string(kIndexedSchema) + "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');");
    const QString outputs = folder.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outputs));
    const long longest = ::pathconf(QFile::encodeName(outputs).constData(), _PC_NAME_MAX);
    ASSERT_GT(longest, 16);
    const auto most = static_cast<std::size_t>(longest);
    const struct {
        const char* what;
        std::string name;
        std::string summary;
    } cases[] = {
        {"the longest name", repeat("a", most - 4) + ".csv", repeat("s", most - 4) + ".csv"},
        {"the longest name in Chinese", repeat("号", most - 4) + ".csv", repeat("计", most - 4) + ".csv"},
        {"a line end and an escape", "rows\nof \x1b[31mred.csv", "counts\nof \x1b[31mred.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString output = outputs + u'/' + QFile::decodeName(QByteArray::fromStdString(c.name));
        const QString summary = outputs + u'/' + QFile::decodeName(QByteArray::fromStdString(c.summary));
        const ToolRun run = runLookupTool({QStringLiteral("--db"), db, QStringLiteral("-o"), output,
                                           QStringLiteral("--summary"), summary, QStringLiteral("--quiet")},
                                          "13800001234\n");
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(QFile(output).size() > 0);
        EXPECT_TRUE(QFile(summary).size() > 0);
        EXPECT_EQ(QDir(outputs).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QFile::remove(output);
        QFile::remove(summary);
    }

    // Failing, such a name is shown escaped on the failure's one line.
    const QString nowhere = folder.path(QStringLiteral("no such folder/rows\nof \x1b[31mred.csv"));
    for (const QString& option : {QStringLiteral("-o"), QStringLiteral("--summary")}) {
        SCOPED_TRACE(option.toStdString());
        const ToolRun run = runLookupTool({QStringLiteral("--db"), db, option, nowhere}, "13800001234\n");
        EXPECT_EQ(run.status, tools::kExitIo);
        EXPECT_TRUE(run.err.startsWith("tarvel-lookup: ")) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("rows\\nof \\x1b[31mred.csv")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains('\x1b'));
    }
}
