// What the X server holds: the titles of the main window, the forum window and every message box
// as xprop reads them, and the built program started past an unknown option. Runs on Xvfb
// (run-on-xvfb.sh) through the real start-up, with Qt's own dialogs.
#include "support/OwnTempFolder.h"

#include "app/Startup.h"
#include "app/TFMain.h"
#include "app/export/CsvWriter.h"
#include "app/export/ListView2Doc.h"
#include "app/export/ListView2Excel.h"
#include "app/forum/TFBBS.h"
#include "office/Automation.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <ostream>

// Texts in failure messages as text, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace tarvel;

namespace {

// One property of a window as xprop prints it: the text between the quotes of
// NAME(TYPE) = "text"; the whole answer in angle brackets when it is not of that form.
QString xProperty(WId window, const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(30000)) {
        return QStringLiteral("<xprop did not answer>");
    }
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype value = out.indexOf(QStringLiteral(" = "));
    if (value < 0) {
        return u'<' + out + u'>';
    }
    QString text = out.mid(value + 3);
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

// The title the X server holds for a window; both of its names must agree.
QString xTitle(WId window)
{
    const QString netName = xProperty(window, "_NET_WM_NAME");
    const QString name = xProperty(window, "WM_NAME");
    return netName == name ? netName : netName + QStringLiteral(" / ") + name;
}

bool exposed(QWidget* widget)
{
    return widget->isVisible() && widget->windowHandle() != nullptr && widget->windowHandle()->isExposed();
}

// Runs show, which shows a message box and waits for it, and returns the title the X server holds
// for that box; the box is answered with its button once the title has been read.
QString titleOfTheBoxShownBy(const std::function<void()>& show)
{
    QString title = QStringLiteral("<no box was shown>");
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box != nullptr && exposed(box)) {
                watch.stop();
                title = xTitle(box->winId());
                box->buttons().constFirst()->click();
                return;
            }
        }
    });
    watch.start(10);
    show();
    watch.stop();
    return title;
}

// The top-level windows of process pid that the X server holds under title.
QList<WId> windowsOf(qint64 pid, const QString& title)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    xwininfo.waitForFinished(30000);
    QList<WId> found;
    static const QRegularExpression line(QStringLiteral(R"re(^\s*(0x[0-9a-f]+) "([^"]*)")re"),
                                         QRegularExpression::MultilineOption);
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    for (const QRegularExpressionMatch& match : line.globalMatch(out)) {
        const WId window = match.captured(1).toULongLong(nullptr, 16);
        if (match.captured(2) == title && xProperty(window, "_NET_WM_PID") == QString::number(pid)) {
            found << window;
        }
    }
    return found;
}

} // namespace

TEST(XTitles, TheWindowsCarryTheirOwnCaptionsAlone)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return exposed(FMain); }, 60000));
    EXPECT_EQ(xTitle(FMain->winId()), QStringLiteral("Tarvel"));

    FBBS->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return exposed(FBBS); }, 60000));
    EXPECT_EQ(xTitle(FBBS->winId()), QStringLiteral("bbs"));
    FBBS->hide();
}

TEST(XTitles, EveryMessageBoxCarriesItsCaptionAlone)
{
    QTemporaryDir folder;
    platform::ListView& list = *FMain->LVUsers;
    const auto withoutServer = [](const char* progId, const std::function<void()>& show) {
        return [progId, show] {
            const office::Factory server = office::unregisterProgId(progId);
            show();
            office::registerProgId(progId, server);
        };
    };
    const struct {
        const char* what;
        std::function<void()> show;
        const char* caption;
    } cases[] = {
        {"the CSV writer's finishing message",
         [&] { exporting::ListView2csv(list, folder.filePath(QStringLiteral("a.csv"))); }, "ListView2csv"},
        {"the Excel writer's finishing message",
         [&] { exporting::ListView2Excel(list, folder.filePath(QStringLiteral("a.xls"))); }, "ListView2Excel"},
        {"the Word writer's finishing message",
         [&] { exporting::ListView2Doc(list, folder.filePath(QStringLiteral("a.doc"))); }, "ListView2Doc"},
        {"Excel missing",
         withoutServer("Excel.Application",
                       [&] { exporting::ListView2Excel(list, folder.filePath(QStringLiteral("b.xls"))); }),
         "ListView2Excel"},
        {"Word missing",
         withoutServer("Word.Application",
                       [&] { exporting::ListView2Doc(list, folder.filePath(QStringLiteral("b.doc"))); }),
         "ListView2Doc"},
        {"a plain message", [] { platform::dialogs().showMessage(platform::gbk::fromUtf8("主题不能为空!")); },
         "Tarvel"},
        {"an error that escaped a handler", [] { platform::dialogs().showException("failed"); }, "Tarvel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(titleOfTheBoxShownBy(c.show), QString::fromLatin1(c.caption));
    }
}

TEST(BuiltProgram, AnUnknownOptionIsReportedAndTheWindowStarts)
{
    QProcess tarvel;
    tarvel.start(qEnvironmentVariable("TARVEL_BUILD_DIR") + QStringLiteral("/tarvel"),
                 {QStringLiteral("--frobnicate")});
    ASSERT_TRUE(tarvel.waitForStarted());
    QList<WId> windows;
    const bool started = QTest::qWaitFor(
        [&] {
            windows = windowsOf(tarvel.processId(), QStringLiteral("Tarvel"));
            return !windows.isEmpty() || tarvel.state() == QProcess::NotRunning;
        },
        120000);
    const QString err = QString::fromUtf8(tarvel.readAllStandardError());
    EXPECT_TRUE(started && !windows.isEmpty()) << err.toStdString();
    // The window is the program's main window, under its own caption.
    for (const WId window : windows) {
        EXPECT_EQ(xTitle(window), QStringLiteral("Tarvel"));
    }
    EXPECT_TRUE(err.contains(QStringLiteral("tarvel: unknown option \"--frobnicate\" ignored"))) << err.toStdString();
    tarvel.terminate();
    if (!tarvel.waitForFinished(30000)) {
        tarvel.kill();
        tarvel.waitForFinished();
    }
}

int main(int argc, char** argv)
{
    const testsupport::OwnTempFolder tempFolder;
    ::testing::InitGoogleTest(&argc, argv);
    int status = 1;
    // The start-up sees the program's name alone; the arguments are the test framework's.
    int startArgc = 1;
    app::run(startArgc, argv, [&status] {
        QTimer::singleShot(0, FMain, [&status] {
            status = RUN_ALL_TESTS();
            FMain->close();
        });
    });
    return status;
}
