// The manual pages of the tools name the same options as their --help, so neither falls
// behind the other.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Collects each distinct long option in the text, so an option named several times counts once.
QSet<QString> optionsIn(const QString& text)
{
    QSet<QString> options;
    // The look-behind rejects a match preceded by a letter, digit, underscore or hyphen, so
    // "foo--bar" and "---x" yield nothing; options must start with a lowercase letter.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    for (auto match = option.globalMatch(text); match.hasNext();) {
        options.insert(match.next().captured());
    }
    return options;
}

// The options a manual page describes: its OPTIONS section, with roff's escaped hyphens.
QSet<QString> optionsOfManPage(const QString& tool)
{
    QFile page(qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/docs/man/") + tool + QStringLiteral(".1"));
    EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    // Roff writes a hyphen as "\-", so "\-\-db" must become "--db" before matching.
    QString text = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype from = text.indexOf(QStringLiteral(".SH OPTIONS"));
    // Searching from one past the heading skips ".SH OPTIONS" itself and finds the next section's
    // heading.
    const qsizetype to = text.indexOf(QStringLiteral(".SH "), from + 1);
    EXPECT_GE(from, 0) << tool.toStdString() << " has no OPTIONS section";
    return optionsIn(text.mid(from, to - from));
}

QSet<QString> optionsOfHelp(const QString& tool)
{
    QProcess process;
    process.start(qEnvironmentVariable("TARVEL_BUILD_DIR") + u'/' + tool, {QStringLiteral("--help")});
    // Waits up to 30 seconds for the tool to print its help and exit.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    return optionsIn(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

} // namespace

TEST(ManPages, DescribeExactlyTheOptionsTheToolsShowInTheirHelp)
{
    for (const char* name : {"tarvel-lookup", "tarvel-prefixes"}) {
        const QString tool = QString::fromLatin1(name);
        SCOPED_TRACE(tool.toStdString());
        const QSet<QString> help = optionsOfHelp(tool);
        const QSet<QString> page = optionsOfManPage(tool);
        // An empty set means the tool printed no options, which would make both comparisons below
        // meaningless.
        EXPECT_FALSE(help.isEmpty());
        // Each option missing from one side is reported as its own failure rather than stopping at
        // the first.
        for (const QString& option : help - page) {
            ADD_FAILURE() << option.toStdString() << " is in --help but not in the manual page";
        }
        for (const QString& option : page - help) {
            ADD_FAILURE() << option.toStdString() << " is in the manual page but not in --help";
        }
    }
}
