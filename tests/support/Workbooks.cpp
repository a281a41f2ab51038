// Runs the fixture script with Debian's Python, which has openpyxl.
#include "Workbooks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace tarvel::testsupport {

// Runs the fixture script with two arguments, the script's path and this object's temporary
// folder, plus one flag for each option asked for. m_dir is a member, so the folder exists before
// the body runs.
Workbooks::Workbooks(bool bombs, bool large)
{
    QStringList arguments{QString::fromLocal8Bit(qgetenv("TARVEL_TEST_DATA")) +
                              QStringLiteral("/workbooks/make_workbooks.py"),
                          m_dir.path()};
    if (bombs) {
        arguments.append(QStringLiteral("--bomb"));
    }
    if (large) {
        arguments.append(QStringLiteral("--large"));
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    // The script gets at most 120,000 ms. A timeout, a crash or a nonzero exit fails the test
    // through EXPECT, so the test keeps running, and its stderr is printed with the failure.
    const bool finished = python.waitForFinished(120000);
    EXPECT_TRUE(finished && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        << python.readAllStandardError().toStdString();
}

std::string Workbooks::localPath(const char* name) const
{
    // encodeName gives the path in the local file-system encoding, so it can be passed to APIs
    // that take char*.
    return QFile::encodeName(path(QString::fromUtf8(name))).toStdString();
}

std::vector<std::string> Workbooks::expected() const
{
    QFile file(path(QStringLiteral("expected.txt")));
    std::vector<std::string> numbers;
    // A file that cannot be opened gives an empty list. split leaves an empty last element after
    // the final newline, so empty elements are skipped.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                numbers.push_back(line.toStdString());
            }
        }
    }
    return numbers;
}

} // namespace tarvel::testsupport
