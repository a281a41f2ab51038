// The program's folder under names inside and outside GBK: Start opens the prefix table there,
// a web answer is stored there, and the clipboard import keeps its scratch file there.
#include "support/MainWindowFixture.h"
#include "support/RecordingDialogs.h"

#include "app/TFMain.h"
#include "platform/files/Paths.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>

#include <sqlite3.h>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

class ProgramFolder : public testsupport::MainWindowFixture {
protected:
    ProgramFolder() { useOwnProgramFolder(); }

    // Makes folder (inside the test's program folder) the program's folder, with a prefix table
    // that knows 1380000..1389999.
    static void moveProgramTo(const QString& folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        platform::overrideApplicationFolder(folder);
        ASSERT_EQ(run(folder, "create table TMobile(HB integer, HE integer, Sec text, City text, Type text);"
                              "insert into TMobile values(1380000, 1389999, '北京市', '北京市', '中国移动');"),
                  "");
    }

    // Runs sql on the folder's myid.mdb; the first column of the last row, as text.
    static std::string run(const QString& folder, const std::string& sql)
    {
        sqlite3* db = nullptr;
        std::string last;
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/myid.mdb"));
        EXPECT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const auto keep = [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), keep, &last, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return last;
    }

    std::vector<std::string> row(int index) const
    {
        std::vector<std::string> cells{list().caption(index)};
        const std::vector<std::string>& subs = list().item(index).subItems;
        cells.insert(cells.end(), subs.begin(), subs.end());
        return cells;
    }
};

} // namespace

TEST_F(ProgramFolder, StartTheStoreAndTheClipboardWorkInAFolderOfAnyName)
{
    const char* const names[] = {"tarvel", "测试", "søren", "kunden_ö/客户 😀"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString folder = programFolder() + QString::fromUtf8(name);
        moveProgramTo(folder);
        list().clear();
        testsupport::dialogs().boxes.clear();

        setLines({"13800138000"});
        form->suiButton1Click();
        ASSERT_TRUE(workersDone());
        EXPECT_TRUE(testsupport::dialogs().boxes.empty());
        ASSERT_EQ(list().count(), 1);
        EXPECT_EQ(row(0), (std::vector<std::string>{"13800138000", fromUtf8("北京市"), fromUtf8("北京市"),
                                                    fromUtf8("中国移动")}));

        // A web answer goes into the same file.
        form->StoreWebResult("13900012345", fromUtf8("江苏-中国电信"));
        EXPECT_EQ(run(folder, "select count(*) from TMobile where HB = 1390001 and HE = 1390001"), "1");

        QGuiApplication::clipboard()->setText(QStringLiteral("call 13812345678 today"));
        form->Memo1->clearLines();
        QTest::mouseClick(form->suiButton2, Qt::LeftButton);
        ASSERT_TRUE(workersDone());
        EXPECT_TRUE(testsupport::dialogs().boxes.empty());
        EXPECT_EQ(lines(), std::vector<std::string>{"13812345678"});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("ClipboardTel.htm"), QStringLiteral("myid.mdb")}));
    }
}
