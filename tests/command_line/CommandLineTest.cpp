// The built program started from a shell without a display: why it cannot start, in one line
// and with exit status 0, and --help and --version answered on standard output.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>

// Texts in failure messages as text, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct ProgramRun {
    QProcess::ExitStatus exit = QProcess::CrashExit;
    int status = -1;
    QString out;
    QString err;
};

// Runs the built tarvel with arguments in the test's environment changed by settings
// ("NAME=value" sets, "NAME" removes); no display is named unless a setting names one.
ProgramRun runTarvel(const QStringList& arguments, const QStringList& settings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(display));
    }
    for (const QString& setting : settings) {
        const qsizetype eq = setting.indexOf(u'=');
        if (eq < 0) {
            environment.remove(setting);
        } else {
            environment.insert(setting.left(eq), setting.mid(eq + 1));
        }
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("TARVEL_BUILD_DIR") + QStringLiteral("/tarvel"), arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exit = process.exitStatus();
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(CommandLine, WithoutADisplayItSaysWhyInOneLineAndEndsWithZero)
{
    const struct {
        const char* what;
        QStringList settings;
        QString reason;
    } cases[] = {
        {"nothing named", {}, QStringLiteral("no usable display (DISPLAY is not set)")},
        {"an X display that is not there",
         {QStringLiteral("DISPLAY=:9999"), QStringLiteral("QT_QPA_PLATFORM=xcb")},
         QStringLiteral("no usable display (cannot connect to the X display :9999)")},
        {"a platform that does not exist",
         {QStringLiteral("QT_QPA_PLATFORM=nowhere")},
         QStringLiteral("no usable display (the platform plugin \"nowhere\" cannot be started)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runTarvel({}, c.settings);
        EXPECT_EQ(run.exit, QProcess::NormalExit);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, QStringLiteral("Tarvel cannot start: ") + c.reason + u'\n');
        EXPECT_EQ(run.out, QString());
    }
}

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    const struct {
        const char* argument;
        QString begins;
    } cases[] = {
        {"--help", QStringLiteral("Usage: tarvel [--help] [--version]")},
        {"-h", QStringLiteral("Usage: tarvel [--help] [--version]")},
        {"--version", QStringLiteral("tarvel " TARVEL_VERSION "\n")},
        {"-v", QStringLiteral("tarvel " TARVEL_VERSION "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // An unknown option beside them changes nothing: the answer comes first.
        for (const QStringList& arguments :
             {QStringList{QString::fromLatin1(c.argument)},
              QStringList{QStringLiteral("--frobnicate"), QString::fromLatin1(c.argument)}}) {
            const ProgramRun run = runTarvel(arguments, {});
            EXPECT_EQ(run.exit, QProcess::NormalExit);
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(run.out.startsWith(c.begins)) << run.out.toStdString();
            EXPECT_EQ(run.err, QString());
        }
    }
}

TEST(CommandLine, HelpNamesWhereThePrefixTableIs)
{
    // By the data folder's rule: the program's own folder when it may write there and holds the
    // table, else the user's data folder, seeded from the installed table.
    const ProgramRun run = runTarvel({QStringLiteral("--help")}, {});
    EXPECT_EQ(run.status, 0);
    const QString text = QString(run.out).replace(u'\n', u' ');
    for (const QString& piece :
         {QStringLiteral("the program's folder when Tarvel can write there and it holds myid.mdb"),
          QStringLiteral("otherwise ~/.local/share/tarvel/myid.mdb ($XDG_DATA_HOME/tarvel when that is set)"),
          QStringLiteral("copied on first use from the installed table")}) {
        EXPECT_TRUE(text.contains(piece)) << run.out.toStdString() << "\nlacks " << piece.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("beside the program"))) << run.out.toStdString();
}
