// After an import the main window answers the imported prefixes from the table, with the
// table's names, and still answers the prefix it had learned from the web.
#include "support/PrefixFixtures.h"

#include "support/LoopbackServer.h"
#include "support/MainWindowFixture.h"

#include "app/TFMain.h"
#include "app/ThQueryHq.h"
#include "core/web/WebLookup.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;
using namespace tarvel::tools::prefixes::test;
using platform::gbk::fromUtf8;

namespace {

// Fixture built on MainWindowFixture whose constructor calls useOwnProgramFolder, so that
// programFolder() below is where this test writes myid.mdb and phone.dat before running the
// import.
class ImportThenLookup : public testsupport::MainWindowFixture {
protected:
    ImportThenLookup() { useOwnProgramFolder(); }
};

} // namespace

TEST_F(ImportThenLookup, TheWindowAnswersAnImportedPrefix)
{
    const QString folder = programFolder();
    const QString db = folder + QStringLiteral("myid.mdb");
    // The table gives the range 1300000–1300099 one province, city and carrier, and the single
    // prefix 1390000 a blank city.
    tools::prefixes::test::makeDatabase(
        local(db), {{1300000, 1300099, "山东省", "济南市", "中国联通"}, {1390000, 1390000, "广东", " ", "移动"}});
    PhoneDatWriter w;
    // phone.dat places only 1300050, inside the table's range, and 1920000, which the table lacks.
    w.place(1300050, "山东|青岛|266000|0532", 2);
    w.place(1920000, "北京|北京|100000|010", 7);
    writeFile(folder + QStringLiteral("phone.dat"), w.bytes());
    // The import tool runs on phone.dat against that database; a non-zero exit code stops the test
    // and prints the tool's error output.
    const ToolRun run =
        runTool({QStringLiteral("import"), folder + QStringLiteral("phone.dat"), QStringLiteral("--db"), db});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // A miss would go to a loopback port where nothing listens and add no row.
    core::webLookupSettings().searchUrl =
        "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/web?query=";
    const int webBefore = app::ThQueryHq::startedCount(app::QueryMode::Web);
    // Four numbers: 1920000 only in phone.dat, 1300050 in both sources, 1390000 only in the table,
    // and 1300049 in the table's range but not in phone.dat.
    form->Memo1->setLines("19200001234\n13000501234\n13900001234\n13000491234\n");
    form->suiButton1Click();
    ASSERT_TRUE(workersDone(10000));
    QCoreApplication::processEvents();

    platform::ListModel* list = form->LVUsers->items();
    // Rows are keyed by caption so the checks don't depend on row order; a repeated caption would
    // overwrite its key, which the count of 4 below catches.
    std::map<std::string, std::vector<std::string>> rows;
    for (int i = 0; i < list->count(); ++i) {
        rows[list->caption(i)] = list->item(i).subItems;
    }
    EXPECT_EQ(rows["19200001234"],
              (std::vector<std::string>{fromUtf8("北京市"), fromUtf8("北京市"), fromUtf8("中国广电")}));
    EXPECT_EQ(rows["13000501234"],
              (std::vector<std::string>{fromUtf8("山东省"), fromUtf8("青岛市"), fromUtf8("中国联通")}));
    EXPECT_EQ(rows["13000491234"],
              (std::vector<std::string>{fromUtf8("山东省"), fromUtf8("济南市"), fromUtf8("中国联通")}));
    EXPECT_EQ(rows["13900001234"], (std::vector<std::string>{fromUtf8("广东"), " ", fromUtf8("移动")}));
    EXPECT_EQ(list->count(), 4);
    // An unchanged count of web queries shows that all four numbers were answered without a web
    // lookup.
    EXPECT_EQ(app::ThQueryHq::startedCount(app::QueryMode::Web), webBefore);
}
