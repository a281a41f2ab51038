// Start-up in the system's order; failures are shown and the process still ends with 0.
#include "Startup.h"

#include "TFMain.h"
#include "app/forum/TFBBS.h"
#include "app/import/FileImport.h"
#include "platform/i18n/Translations.h"
#include "platform/net/Http.h"
#include "platform/widgets/Application.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tarvel::app {
namespace {

constexpr char kUsage[] = "Usage: tarvel [--help] [--version] [Qt options] [FILE...]\n"
                          "\n"
                          "Tarvel looks up where Chinese mobile numbers are registered (province, city, carrier)\n"
                          "in its prefix table myid.mdb, and asks a web search for the prefixes the table lacks.\n"
                          "Numbers are typed or pasted into the window; the 11-digit numbers in each FILE named\n"
                          "(any text, or an .xlsx workbook's cells) are added to its input list.\n"
                          "\n"
                          "The table is the one in the program's folder when Tarvel can write there and it holds\n"
                          "myid.mdb (a build, or an unpacked copy); otherwise ~/.local/share/tarvel/myid.mdb\n"
                          "($XDG_DATA_HOME/tarvel when that is set), copied on first use from the installed table.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n"
                          "\n"
                          "Qt's own options (-platform, -display, -style, ...) are understood as well. Without a\n"
                          "usable display Tarvel says so on standard error and exits.\n";

// --help and --version are answered before the application object exists: they need no display.
bool answeredAtOnce(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "-?") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("tarvel %s\n", TARVEL_VERSION);
            return true;
        }
    }
    return false;
}

// What the application object left of the command line after taking Qt's own options: the
// files whose numbers go into the input list; an unknown option is reported and ignored.
QStringList filesToOpen(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "tarvel: unknown option \"%s\" ignored (see tarvel --help)\n", argv[i]);
        } else {
            files.append(QFile::decodeName(argv[i]));
        }
    }
    return files;
}

// While the application object connects to the display, Qt's messages are held back: when no
// display can be had, Qt ends the process with a fatal message, and one line saying why
// replaces its several; when one can, the held messages go out as Qt would have written them.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage>& heldMessages()
{
    static std::vector<HeldMessage> held;
    return held;
}

QtMessageHandler g_qtHandler = nullptr;

std::string noDisplayReason(const QString& fatal)
{
    for (const HeldMessage& held : heldMessages()) {
        if (held.text.contains(QLatin1String("could not connect to display"))) {
            const QByteArray display = qgetenv("DISPLAY");
            return display.isEmpty()
                       ? "no usable display (DISPLAY is not set)"
                       : "no usable display (cannot connect to the X display " + display.toStdString() + ")";
        }
    }
    for (const HeldMessage& held : heldMessages()) {
        if (held.text.startsWith(QLatin1String("Could not load the Qt platform plugin")) ||
            held.text.startsWith(QLatin1String("Could not find the Qt platform plugin"))) {
            const qsizetype open = held.text.indexOf(u'"');
            const QString plugin = held.text.mid(open + 1).section(u'"', 0, 0);
            return "no usable display (the platform plugin \"" + plugin.toStdString() + "\" cannot be started)";
        }
    }
    return fatal.section(u'\n', 0, 0).toStdString();
}

void holdStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Tarvel cannot start: %s\n", noDisplayReason(text).c_str());
        std::fflush(stderr);
        // Qt would abort after this handler returns; the design ends every start with 0.
        _exit(0);
    }
    heldMessages().push_back({type, QByteArray(context.category ? context.category : ""), text});
}

void releaseStartMessages()
{
    qInstallMessageHandler(g_qtHandler);
    for (const HeldMessage& held : heldMessages()) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
        g_qtHandler(held.type, context, held.text);
    }
    heldMessages().clear();
}

} // namespace

int run(int& argc, char** argv, const std::function<void()>& afterStart)
{
    if (answeredAtOnce(argc, argv)) {
        return 0;
    }
    // Chromium refuses to start its sandbox as root; a root user gets the browser without it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The browser engine reports its set-up (GL, sandbox, Chromium's flags) in some twenty
    // lines at every start; they say nothing to the user. Rules given through the application
    // are read before QT_LOGGING_CONF and QT_LOGGING_RULES, so the environment still overrides
    // them level by level; warnings pass as before. Qt 6.4 writes the report at info level, so
    // a developer who names the category in QT_LOGGING_RULES at all ("...debug=true") gets it
    // as Qt gives it, without these rules.
    if (!qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("qt.webenginecontext"))) {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                        "qt.webenginecontext.info=false"));
    }

    std::unique_ptr<platform::Application> app;
    g_qtHandler = qInstallMessageHandler(holdStartMessages);
    try {
        app = std::make_unique<platform::Application>(argc, argv);
    } catch (const std::exception& e) {
        releaseStartMessages();
        std::fprintf(stderr, "Tarvel cannot start: %s\n", e.what());
        return 0;
    }
    releaseStartMessages();
    const QStringList files = filesToOpen(argc, argv);
    // Qt's own texts (dialogs, context menus, buttons) and Tarvel's texts that the window does
    // not fix, in the language of the desktop.
    i18n::installTranslations(*app, {"qtbase", "qtwebengine"});

    try {
        // The title is the message boxes' caption; no display name is set, so Qt adds nothing
        // to the captions the windows give themselves.
        app->setTitle("Tarvel");
        app->setApplicationName(QStringLiteral("Tarvel"));
        app->setApplicationVersion(QStringLiteral(TARVEL_VERSION));
        // The menu entry, the icon and the metadata share this name.
        QGuiApplication::setDesktopFileName(QStringLiteral("example.tarvel.Tarvel"));
        auto mainForm = std::make_unique<TFMain>();
        FMain = mainForm.get();
        app->setMainForm(mainForm.get());
        auto forum = std::make_unique<TFBBS>();
        FBBS = forum.get();
        mainForm->show();
        try {
            import::importFiles(*mainForm->Memo1, *mainForm->StatusBar1, files);
        } catch (...) {
            // A file that cannot be read is shown; the window goes on.
            if (mainForm->isVisible()) {
                platform::Application::showException(std::current_exception());
            }
        }
        if (afterStart) {
            afterStart();
        }
        // Closed while its files were read: the event loop has not run, so Qt dropped the
        // quit the last window's closing asked for, and the program ends here instead.
        if (mainForm->isVisible()) {
            platform::Application::exec();
        }
        // No server holds up the end: a fetch under way is cut off, and nothing it brought is
        // stored.
        platform::HttpClient::cancelAll();
        platform::Application::releaseWorkers();
        forum.reset();
        mainForm.reset();
    } catch (...) {
        platform::Application::showException(std::current_exception());
        platform::Application::releaseWorkers();
    }
    return 0;
}

} // namespace tarvel::app
