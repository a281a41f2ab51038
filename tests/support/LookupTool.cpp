// The tool runner and fixture folder shared by the batch lookup tests.
#include "LookupTool.h"

#include "platform/text/Gbk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <sqlite3.h>

namespace tarvel::testsupport {

// The table alone, with no index over its ranges.
const char* const kPlainSchema = "create table TMobile(HB INTEGER, HE INTEGER, Sec TEXT, City TEXT, Type TEXT);";

// The same table plus an rtree_i32 index of [HB, HE] per rowid, kept in step by the insert and
// delete triggers, so rows inserted after creation are indexed too.
const char* const kIndexedSchema = "create table TMobile(HB INTEGER, HE INTEGER, Sec TEXT, City TEXT, Type TEXT);"
                                   "create virtual table TMobile_index using rtree_i32(id, lo, hi);"
                                   "create trigger TMobile_index_insert after insert on TMobile begin "
                                   "  insert into TMobile_index(id, lo, hi) values (new.rowid, new.HB, new.HE); end;"
                                   "create trigger TMobile_index_delete after delete on TMobile begin "
                                   "  delete from TMobile_index where id = old.rowid; end;";

QString lookupToolPath()
{
    // When TARVEL_BUILD_DIR is unset, this gives "/tarvel-lookup" at the root.
    return QString::fromLocal8Bit(qgetenv("TARVEL_BUILD_DIR")) + QStringLiteral("/tarvel-lookup");
}

// A blocking run: start and finish on the same QProcess, in that order.
ToolRun runLookupTool(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    startLookupTool(process, arguments, input);
    return finishLookupTool(process);
}

void startLookupTool(QProcess& process, const QStringList& arguments, const QByteArray& input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The encoding follows the locale unless a test names one: these runs are GBK by default.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(lookupToolPath(), arguments);
    // The input is then never written; finishLookupTool sees FailedToStart and returns a default
    // ToolRun.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << lookupToolPath().toStdString();
        return;
    }
    process.write(input);
    // Handed over now: a run started beside another must not wait for this process's events.
    while (process.bytesToWrite() > 0 && process.waitForBytesWritten(10000)) {
    }
    // Closing standard input is what gives the tool the end of its input, so it can finish.
    process.closeWriteChannel();
}

ToolRun finishLookupTool(QProcess& process)
{
    ToolRun run;
    if (process.error() == QProcess::FailedToStart) {
        return run;
    }
    // Two minutes; on a timeout the kill makes exitStatus report a crash, so run.crashed is true.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "tarvel-lookup did not finish";
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    // Read even when crashed, so status then holds the code Qt reports for a crash, not an exit
    // status.
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

FixtureFolder::FixtureFolder()
{
    // An invalid folder fails the test but the object is still built, and later paths point into
    // it.
    EXPECT_TRUE(m_dir.isValid());
}

QString FixtureFolder::makeDatabase(const std::string& sql, const QString& name) const
{
    const QString file = path(name);
    // A fresh database each time: sql runs on an empty file, not on what an earlier call left.
    QFile::remove(file);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs every statement in sql, such as the table, the rtree and both triggers of
    // kIndexedSchema; a failure is recorded, but the path is still returned.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return file;
}

QString FixtureFolder::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    // Truncate replaces any earlier file of that name; the returned path is the full one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return file.fileName();
}

QByteArray FixtureFolder::readFile(const QString& name) const
{
    QFile file(path(name));
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray gbkBytes(const char* utf8)
{
    return QByteArray::fromStdString(platform::gbk::fromUtf8(utf8));
}

} // namespace tarvel::testsupport
