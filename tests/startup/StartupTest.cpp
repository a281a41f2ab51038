// Start-up in order, the end of the process, the desktop's language and what a start writes to
// standard error: run as its own program, one scenario per run, because the application object
// can be made only once. Exit status 0 means passed.
#include "support/OwnTempFolder.h"

#include "app/Startup.h"
#include "app/TFMain.h"
#include "app/forum/TFBBS.h"
#include "platform/browser/Browser.h"
#include "platform/events/Synchronizer.h"
#include "platform/events/WorkerThread.h"
#include "platform/files/Paths.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/LineMemo.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/SkinForm.h"
#include "platform/widgets/StatusPanels.h"
#include "platform/widgets/TitledPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tarvel;

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const char* what)
{
    if (!ok) {
        g_failures.emplace_back(what);
    }
}

class Boxes : public platform::Dialogs {
public:
    std::vector<std::string>* shown;
    explicit Boxes(std::vector<std::string>* s)
        : shown(s)
    {
    }
    void messageBox(QWidget*, const std::string& text, const std::string&, platform::MessageIcon) override
    {
        shown->push_back(text);
    }
    void showMessage(const std::string& text) override { shown->push_back(text); }
    void showException(const std::string& text) override { shown->push_back("exception:" + text); }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    void shellOpen(const QString&) override {}
};

class StepWorker : public platform::WorkerThread {
public:
    explicit StepWorker(std::function<void()> step)
        : m_step(std::move(step))
    {
    }

protected:
    void execute() override { synchronize(m_step); }

private:
    std::function<void()> m_step;
};

// The windows exist in their order; closing the main window ends the run with 0 while a
// worker waits for its turn, whose step never runs.
int closeWhileWorkersWait(int argc, char** argv)
{
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    std::atomic<bool> waitingStepRan{false};
    bool started = false;
    const int code = app::run(argc, argv, [&] {
        started = true;
        check(FMain != nullptr && FMain->isVisible(), "the main window is shown");
        check(FBBS != nullptr && !FBBS->isVisible(), "the forum window exists and is hidden");
        check(platform::Application::title() == QStringLiteral("Tarvel"), "the title is Tarvel");
        check(FBBS != nullptr && FBBS->windowTitle() == QStringLiteral("bbs"), "the forum window's caption");
        auto* first = new StepWorker([&] {
            // While this step runs, a second worker waits for its turn; then the user closes.
            auto* second = new StepWorker([&] { waitingStepRan = true; });
            second->resume();
            QThread::msleep(200);
            FMain->close();
        });
        first->resume();
    });
    check(started, "start-up reached the event loop");
    check(code == 0, "the exit code is 0");
    check(!waitingStepRan, "the waiting worker's step never ran");
    check(shown.empty(), "no message was shown");
    check(platform::WorkerThread::liveCount() == 0, "no worker is left running");
    return 0;
}

// Closes the main window once the files named on the command line are being read: from the
// application object's start, a timer looks at every pass the reading lets through.
void closeOnceReading()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (FMain != nullptr && FMain->isVisible() && FMain->Memo1->document()->blockCount() > 200) {
            FMain->close();
        }
    });
    timer->start(0);
}

// Closing the window while a large file named on the command line is read ends the run: the
// reading stops where it is and the event loop, which the closing's quit cannot reach before
// it runs, is not entered. Were it entered, the process would stay without a window until
// the test's time limit.
int closeWhileReading(char** argv)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.txt"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly), "the large file is written");
        std::string text;
        for (int i = 0; i < 2'000'000; ++i) {
            text += "138" + std::to_string(10000000 + i) + '\n';
        }
        check(file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()),
              "the large file is written");
    }
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    QByteArray name = QFile::encodeName(path);
    std::vector<char*> arguments{argv[0], name.data(), nullptr};
    int argc = 2;
    qAddPreRoutine(closeOnceReading);
    bool afterImport = false;
    const int code = app::run(argc, arguments.data(), [&] {
        afterImport = true;
        check(!FMain->isVisible(), "the window is closed");
        check(FMain->StatusBar1->panelText(1).rfind(platform::gbk::fromUtf8("已停止: 添加 "), 0) == 0,
              "the reading was stopped");
    });
    check(afterImport, "start-up went on after the reading");
    check(code == 0, "the exit code is 0");
    check(shown.empty(), "no message was shown");
    return 0;
}

// A failure during start-up is shown as a message box and the process still ends with 0.
int failureDuringStartup(int argc, char** argv)
{
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    const int code = app::run(argc, argv, [] { throw std::runtime_error("cannot start"); });
    check(code == 0, "the exit code is 0");
    check(shown.size() == 1 && shown[0] == "exception:cannot start", "the failure is shown");
    return 0;
}

// What a desktop in one language shows: Qt's own texts and the texts the window does not fix
// in that language; the captions and texts the window defines the same on every desktop.
struct DesktopTexts {
    const char* lang;
    QString qtSaveAs;   // the save dialog's title
    QString qtOk;       // a message box's button
    QString webBack;    // the browser's context menu
    QString closeTip;   // the title bar's close button
    QString menuTip;    // the title bar's control box
    QString restoreTip; // the maximise button of a maximised window
    QString foldTip;    // the operations panel's fold button
    std::string openError;
};

int languageOfTheDesktop(int argc, char** argv, const DesktopTexts& expected)
{
    qputenv("LANG", expected.lang);
    for (const char* overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        qunsetenv(overriding);
    }
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    QTemporaryDir noDatabase;
    app::run(argc, argv, [&] {
        using platform::gbk::fromUtf8;
        check(QCoreApplication::translate("QFileDialog", "Save As") == expected.qtSaveAs, "Qt's save dialog");
        check(QCoreApplication::translate("QPlatformTheme", "OK") == expected.qtOk, "Qt's OK button");
        check(QCoreApplication::translate("RenderViewContextMenuQt", "Back") == expected.webBack,
              "the browser's context menu");
        check(FMain->suiForm1->closeButton()->toolTip() == expected.closeTip, "the close button's tool tip");
        check(FMain->suiForm1->controlBoxButton()->toolTip() == expected.menuTip, "the control box's tool tip");
        FMain->showMaximized();
        check(FMain->suiForm1->maximizeButton()->toolTip() == expected.restoreTip, "the restore tool tip");
        FMain->showNormal();
        check(FMain->suiPanel3->foldButton()->toolTip() == expected.foldTip, "the fold button's tool tip");
        platform::overrideApplicationFolder(noDatabase.path());
        try {
            FMain->StartBatch();
            check(false, "Start without a database fails");
        } catch (const platform::Error& e) {
            check(std::string(e.what()).rfind(expected.openError, 0) == 0, "the database error's text");
        }
        platform::overrideApplicationFolder({});

        // Defined by the window: the same on every desktop.
        check(FMain->windowTitle() == QStringLiteral("Tarvel"), "the main window's caption");
        check(FMain->suiForm1->caption() == "Tarvel", "the frame's caption");
        check(FMain->suiPanel3->caption() == fromUtf8("操作"), "the panel's caption");
        check(FMain->suiButton2->text() == QStringLiteral("剪贴板") &&
                  FMain->suiButton3->text() == QStringLiteral("发布到论坛") &&
                  FMain->suiRadioButton1->text() == QStringLiteral("去除"),
              "the buttons' captions");
        check(FMain->LVUsers->items()->header(0) == fromUtf8("手机"), "the result list's headers");
        check(FBBS->windowTitle() == QStringLiteral("bbs") && FBBS->suiButton4->text() == QStringLiteral("发表到论坛"),
              "the forum window's captions");
        check(platform::Application::title() == QStringLiteral("Tarvel"), "the message boxes' caption");
        QTimer::singleShot(0, FMain, [] { FMain->close(); });
    });
    check(shown.empty(), "no message was shown");
    return 0;
}

// Standard error of the whole process, Qt's message handler and the browser engine included,
// written to a file from construction until text() is called.
class CapturedStderr {
public:
    CapturedStderr()
        : m_path(QDir::temp().filePath(QStringLiteral("stderr.txt")))
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int file = open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    ~CapturedStderr() { text(); }

    QString text()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly)) {
                m_text = QString::fromUtf8(file.readAll());
            }
            file.remove();
        }
        return m_text;
    }

private:
    QString m_path;
    int m_saved = -1;
    QString m_text;
};

// The browser engine's report of its set-up (qt.webenginecontext, debug and info) stays off
// standard error at a start, unless the environment's logging rules ask for it: they have the
// last word over the program's own. Qt reads them when the process first logs, so they come
// from the test's environment (tests/CMakeLists.txt), not from this program.
int browserEngineReport(int argc, char** argv, const char* environmentRules, bool reportExpected)
{
    const QByteArray rules = qgetenv("QT_LOGGING_RULES");
    if (environmentRules ? rules != environmentRules : !rules.isNull()) {
        std::fprintf(stderr, "run with QT_LOGGING_RULES %s%s, not \"%s\"\n", environmentRules ? "set to " : "unset",
                     environmentRules ? environmentRules : "", rules.constData());
        check(false, "the environment's logging rules are those of the scenario");
        return 0;
    }
    std::vector<std::string> shown;
    platform::setDialogs(std::make_unique<Boxes>(&shown));
    CapturedStderr captured;
    bool started = false;
    bool engineStarted = false;
    app::run(argc, argv, [&] {
        started = true;
        // The engine starts with the web panel's view, after the window's first paint: the
        // window closes once it is there (or, failing that, after a while).
        if (FMain->CppWebBrowser1->view() != nullptr) {
            engineStarted = true;
            QTimer::singleShot(0, FMain, [] { FMain->close(); });
            return;
        }
        QObject::connect(FMain->CppWebBrowser1, &platform::Browser::viewCreated, FMain, [&engineStarted] {
            engineStarted = true;
            QTimer::singleShot(0, FMain, [] { FMain->close(); });
        });
        QTimer::singleShot(30000, FMain, [] { FMain->close(); });
    });
    const QString text = captured.text();
    check(engineStarted, "the browser engine started");
    qsizetype reportLines = 0;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("qt.webenginecontext"))) {
            ++reportLines;
        }
    }
    std::fprintf(stderr, "standard error of the start (%lld lines of the engine's report):\n%s\n",
                 static_cast<long long>(reportLines), qPrintable(text));
    check(started, "start-up reached the event loop");
    check(reportExpected ? reportLines > 0 : reportLines == 0,
          reportExpected ? "the environment's rules bring the engine's report back" : "the engine's report is off");
    check(shown.empty(), "no message was shown");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const testsupport::OwnTempFolder tempFolder;
    const std::string scenario = argc > 1 ? argv[1] : "";
    // The scenario is this program's argument, not the window's: Tarvel would open it as a file.
    argc = 1;
    if (scenario == "close") {
        closeWhileWorkersWait(argc, argv);
    } else if (scenario == "close-while-reading") {
        closeWhileReading(argv);
    } else if (scenario == "failure") {
        failureDuringStartup(argc, argv);
    } else if (scenario == "chinese") {
        languageOfTheDesktop(argc, argv,
                             {"zh_CN.UTF-8", QStringLiteral("另存为"), QStringLiteral("确定"), QStringLiteral("后退"),
                              QStringLiteral("关闭"), QStringLiteral("菜单"), QStringLiteral("还原"),
                              QStringLiteral("折叠"), platform::gbk::fromUtf8("无法打开数据库 ")});
    } else if (scenario == "english") {
        languageOfTheDesktop(argc, argv,
                             {"C", QStringLiteral("Save As"), QStringLiteral("OK"), QStringLiteral("Back"),
                              QStringLiteral("Close"), QStringLiteral("Menu"), QStringLiteral("Restore"),
                              QStringLiteral("Fold"), "Cannot open the database "});
    } else {
        // The environment's logging rules: none; one naming the category (Qt 6.4 reports at
        // info level, so this is the program's own exception); a pattern, which overrides the
        // program's rules level by level.
        const struct {
            const char* scenario;
            const char* environmentRules;
            bool reportExpected;
        } engineReports[] = {
            {"quiet", nullptr, false},
            {"engine-report", "qt.webenginecontext.debug=true", true},
            {"engine-report-pattern", "qt.webengine*=true", true},
        };
        bool known = false;
        for (const auto& c : engineReports) {
            if (scenario == c.scenario) {
                known = true;
                browserEngineReport(argc, argv, c.environmentRules, c.reportExpected);
            }
        }
        if (!known) {
            std::fprintf(stderr,
                         "usage: test_startup close|close-while-reading|failure|chinese|english|quiet|engine-report|"
                         "engine-report-pattern\n");
            return 2;
        }
    }
    for (const std::string& f : g_failures) {
        std::fprintf(stderr, "FAILED: %s\n", f.c_str());
    }
    std::printf("%s: %s\n", scenario.c_str(), g_failures.empty() ? "passed" : "failed");
    return g_failures.empty() ? 0 : 1;
}
