// setrlimit(2) in the child through QProcess's modifier; the address space from
// /proc/<pid>/status while the child waits on its FIFO.
#include "LimitedProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel::testsupport {

LimitedRun runLimited(const QString& program, const QStringList& arguments, const QByteArray& input,
                      const ChildLimits& limits)
{
    QProcess process;
    // The lookup's encoding follows the locale: GBK here, as in the other runs of the tools.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([limits] {
        // Between fork and exec: plain system calls only.
        const rlimit addressSpace{limits.addressSpace, limits.addressSpace};
        const rlimit fileSize{limits.fileSize, limits.fileSize};
        if (limits.addressSpace != RLIM_INFINITY) {
            ::setrlimit(RLIMIT_AS, &addressSpace);
        }
        if (limits.fileSize != RLIM_INFINITY) {
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
        }
    });
    process.start(program, arguments);
    LimitedRun run;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
    }
    run.killed = process.exitStatus() != QProcess::NormalExit;
    // Qt gives the signal's number as the exit code of a process a signal ended.
    if (run.killed) {
        run.signal = process.exitCode();
    } else {
        run.status = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

rlim_t addressSpaceAtFifo(const QString& program, const QStringList& arguments, const std::string& fifo)
{
    QProcess process;
    // The lookup's encoding follows the locale: GBK here, as in the other runs of the tools.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return 0;
    }
    // A writer that does not wait is refused until a reader has the FIFO open: the program is
    // then inside or right behind its open, with everything before it in place.
    int writer = -1;
    for (int attempt = 0; attempt < 6000 && writer < 0; ++attempt) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) {
            if (errno != ENXIO || process.state() == QProcess::NotRunning) {
                break;
            }
            QThread::msleep(10);
        }
    }
    rlim_t bytes = 0;
    if (writer >= 0) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:")) {
                    bytes = static_cast<rlim_t>(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
                }
            }
        }
        ::close(writer);
    }
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    EXPECT_GT(bytes, 0u) << program.toStdString() << " never opened " << fifo << ": "
                         << process.readAllStandardError().toStdString();
    return bytes;
}

} // namespace tarvel::testsupport
