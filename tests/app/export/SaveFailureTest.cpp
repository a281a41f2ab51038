// What a save that fails leaves, for every file the user saves from the windows (csv, 导出 CSV
// (UTF-8), excel, Word, the statistics' CSV and chart): on a full disk (a filled tmpfs, where the
// test may mount one, and the file size limit) and in a process killed while it writes (a child
// run of this program, ended by SIGXFSZ at the first and at a later write, as kill -9 ends it:
// no handler runs), the chosen name keeps its old bytes, no temporary is left beside it, and
// the message names the file and the reason in words.
#include "ExportWindow.h"

#include "app/TFMain.h"
#include "app/stats/TFStats.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace tarvel;
using exporttest::readBytes;

namespace {

enum class Save { Csv, Utf8Csv, Excel, Word, StatsCsv, Chart };

const struct SaveCase {
    Save save;
    const char* what;
    const char* file;
} kSaves[] = {
    {Save::Csv, "csv", "客户资料.csv"},
    {Save::Utf8Csv, "导出 CSV (UTF-8)", "utf8.csv"},
    {Save::Excel, "excel", "客户资料.xls"},
    {Save::Word, "Word", "客户资料.doc"},
    {Save::StatsCsv, "统计: 保存 CSV", "统计.csv"},
    {Save::Chart, "统计: 保存图表", "统计.png"},
};

const QByteArray kOld = "the old file's bytes, which a failed save must leave\n";

// The child's orders: the index of the save in kSaves, the file size limit, the file's path.
constexpr const char* kChildOrders = "TARVEL_KILLED_SAVE";
constexpr const char* kChildPath = "TARVEL_KILLED_SAVE_PATH";
constexpr int kChildRows = 2000;

class SaveFailure : public exporttest::ExportWindow {
protected:
    // Rows of several provinces and carriers, so each file is of some size.
    void addRows(int count)
    {
        const char* const provinces[] = {"广东", "北京", "江苏", "浙江"};
        const char* const types[] = {"中国移动", "中国联通", "中国电信"};
        for (int i = 0; i < count; ++i) {
            addRow(std::to_string(13800000000LL + i * 7919LL), provinces[i % 4], "某市", types[i % 3]);
        }
    }

    // Everything a save needs before it writes: the statistics window for its two.
    void prepare(Save save)
    {
        if (save == Save::StatsCsv || save == Save::Chart) {
            form->showStatistics();
            FStats->recount();
        }
    }

    // Saves through the command's own road, the dialog answering path.
    void save(Save save, const QString& path)
    {
        prepare(save);
        dialogs->saveAnswers = {path};
        switch (save) {
        case Save::Csv:
            QTest::mouseClick(form->suiButton14, Qt::LeftButton);
            break;
        case Save::Utf8Csv:
            for (QAction* action : form->LVUsers->actions()) {
                if (action->text() == QStringLiteral("导出 CSV (UTF-8)")) {
                    // As the menu triggers it, from the event loop, whose handler shows errors.
                    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
                    QCoreApplication::processEvents();
                }
            }
            break;
        case Save::Excel:
            QTest::mouseClick(form->suiButton8, Qt::LeftButton);
            break;
        case Save::Word:
            QTest::mouseClick(form->suiButton9, Qt::LeftButton);
            break;
        case Save::StatsCsv:
            QTest::mouseClick(FStats->findChild<QPushButton*>(QStringLiteral("saveCsvButton")), Qt::LeftButton);
            break;
        case Save::Chart:
            QTest::mouseClick(FStats->findChild<QPushButton*>(QStringLiteral("saveChartButton")), Qt::LeftButton);
            break;
        }
    }

    static void writeOld(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kOld);
    }

    static QStringList entries(const QString& place)
    {
        return QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // One box, the error's, naming the file and the reason; nothing opened.
    void expectFailureSaid(const QString& path, int error)
    {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        const std::string& text = dialogs->boxes[0].text;
        EXPECT_EQ(dialogs->boxes[0].kind, testsupport::RecordedBox::Kind::Exception);
        EXPECT_NE(text.find(platform::gbk::fromUnicode(path)), std::string::npos) << platform::gbk::toUtf8(text);
        const std::string reason = platform::gbk::fromUnicode(QString::fromLocal8Bit(std::strerror(error)));
        EXPECT_NE(text.find(reason), std::string::npos) << platform::gbk::toUtf8(text);
        for (const char* meaningless : {"Unknown error", "ZIP_ERRNO", "Zip generic error"}) {
            EXPECT_EQ(text.find(meaningless), std::string::npos) << platform::gbk::toUtf8(text);
        }
        EXPECT_TRUE(dialogs->opened.empty());
    }
};

} // namespace

TEST_F(SaveFailure, AFullDiskLeavesTheChosenNameAsItWasAndSaysWhy)
{
    addRows(300);
    // The file system full to its last block.
    const QString full = pathOf(QStringLiteral("full"));
    {
        const testsupport::FullFileSystem disk(full);
        if (!disk.mounted()) {
            std::printf("[  SKIPPED ] the full tmpfs: %s\n", disk.why().c_str());
        } else {
            for (const SaveCase& c : kSaves) {
                writeOld(full + u'/' + QString::fromUtf8(c.file));
            }
            disk.fill();
            for (const SaveCase& c : kSaves) {
                SCOPED_TRACE(std::string("full tmpfs, ") + c.what);
                dialogs->boxes.clear();
                const QString path = full + u'/' + QString::fromUtf8(c.file);
                save(c.save, path);
                expectFailureSaid(path, ENOSPC);
                EXPECT_EQ(readBytes(path), kOld);
            }
            QStringList expected{QStringLiteral("filler")};
            for (const SaveCase& c : kSaves) {
                expected += QString::fromUtf8(c.file);
            }
            expected.sort();
            QStringList left = entries(full);
            left.sort();
            EXPECT_EQ(left, expected);
        }
    }

    // Files may grow no further than the old file's size: every write beyond fails.
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(std::string("file size limit, ") + c.what);
        const QString caseFolder = pathOf(QStringLiteral("limit-") + QString::number(&c - kSaves));
        ASSERT_TRUE(QDir().mkpath(caseFolder));
        const QString path = caseFolder + u'/' + QString::fromUtf8(c.file);
        writeOld(path);
        prepare(c.save);
        dialogs->boxes.clear();
        {
            const testsupport::FileSizeLimit limit(static_cast<rlim_t>(kOld.size()));
            save(c.save, path);
        }
        expectFailureSaid(path, EFBIG);
        EXPECT_EQ(readBytes(path), kOld);
        EXPECT_EQ(entries(caseFolder), QStringList{QString::fromUtf8(c.file)});
    }

    // Where there is room again, the same saves replace the old files.
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.what);
        dialogs->boxes.clear();
        const QString caseFolder = pathOf(QStringLiteral("limit-") + QString::number(&c - kSaves));
        const QString path = caseFolder + u'/' + QString::fromUtf8(c.file);
        save(c.save, path);
        EXPECT_NE(readBytes(path), kOld);
        EXPECT_GT(readBytes(path).size(), kOld.size());
        EXPECT_EQ(entries(caseFolder), QStringList{QString::fromUtf8(c.file)});
    }
}

TEST_F(SaveFailure, AProcessKilledWhileItSavesLeavesTheChosenNameAsItWas)
{
    addRows(kChildRows);
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.what);
        // The whole file's size: the child is killed at its first write, and at a later one
        // half-way through.
        const QString complete = pathOf(QStringLiteral("complete-") + QString::fromUtf8(c.file));
        save(c.save, complete);
        const qint64 size = QFileInfo(complete).size();
        ASSERT_GT(size, 2);
        for (const qint64 limit : {qint64{0}, size / 2}) {
            SCOPED_TRACE(limit);
            const QString caseFolder =
                pathOf(QStringLiteral("killed-%1-%2").arg(QString::number(&c - kSaves), QString::number(limit)));
            ASSERT_TRUE(QDir().mkpath(caseFolder));
            const QString path = caseFolder + u'/' + QString::fromUtf8(c.file);
            writeOld(path);

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kChildOrders),
                               QStringLiteral("%1 %2").arg(QString::number(&c - kSaves), QString::number(limit)));
            environment.insert(QString::fromLatin1(kChildPath), path);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=SaveFailure.ChildKilledWhileItSaves")});
            ASSERT_TRUE(child.waitForFinished(120000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
            EXPECT_EQ(child.exitCode(), SIGXFSZ);

            EXPECT_EQ(readBytes(path), kOld);
            EXPECT_EQ(entries(caseFolder), QStringList{QString::fromUtf8(c.file)});
        }
    }
}

// The child of the test above: saves with the file size limit it is given, SIGXFSZ left to end it.
TEST_F(SaveFailure, ChildKilledWhileItSaves)
{
    const QStringList orders = qEnvironmentVariable(kChildOrders).split(u' ');
    if (orders.size() != 2) {
        GTEST_SKIP() << "run only as the child of AProcessKilledWhileItSavesLeavesTheChosenNameAsItWas";
    }
    const SaveCase& c = kSaves[orders[0].toUInt()];
    addRows(kChildRows);
    prepare(c.save);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = orders[1].toULongLong();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    save(c.save, qEnvironmentVariable(kChildPath));
    ADD_FAILURE() << "saved without being killed";
}
