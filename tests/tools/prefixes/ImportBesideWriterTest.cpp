// tarvel-prefixes import while another program writes the table: the import waits for the
// write lock instead of failing, and the other program's record stays.
#include "support/PrefixFixtures.h"

#include "tools/ExitStatus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tarvel::tools::prefixes::test;

TEST(ImportBesideAWriter, WaitsForTheWriterAndKeepsItsRecord)
{
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/myid.mdb");
    makeDatabase(local(db), {{1300000, 1300099, "山东省", "济南市", "中国联通"}});
    PhoneDatWriter dat;
    dat.place(1300050, "山东|青岛|266000|0532", 2);
    const QString datPath = dir.path() + QStringLiteral("/phone.dat");
    writeFile(datPath, dat.bytes());

    // The other program has begun storing a web answer and commits a little later.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(local(db).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "begin immediate; insert into TMobile values(1990000, 1990000, '江苏', ' ', '中国电信')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    const ToolRun run = runTool({QStringLiteral("import"), datPath, QStringLiteral("--db"), db});
    commitLater.join();
    sqlite3_close(other);

    EXPECT_EQ(run.exitCode, tarvel::tools::kExitOk) << run.err;
    const std::vector<std::string> table = dumpTable(local(db));
    EXPECT_NE(std::find(table.begin(), table.end(), "1300050-1300050 山东省|青岛市|中国联通"), table.end());
    EXPECT_NE(std::find(table.begin(), table.end(), "1990000-1990000 江苏| |中国电信"), table.end());
    EXPECT_EQ(indexMismatches(local(db)), 0);
}
