// Running the built tarvel-lookup in tests: a fixture database in a temporary folder, the
// program started with arguments and standard input, its bytes and exit status collected.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace tarvel::testsupport {

struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
    bool crashed = false;
};

// The program built beside the tests.
QString lookupToolPath();

// Runs the program; input is written to its standard input, which is then closed.
ToolRun runLookupTool(const QStringList& arguments, const QByteArray& input = {});

// The same in two halves, for runs side by side: start without waiting, then wait and collect.
void startLookupTool(QProcess& process, const QStringList& arguments, const QByteArray& input = {});
ToolRun finishLookupTool(QProcess& process);

// A temporary folder with a database made by the given statements (UTF-8 texts).
class FixtureFolder {
public:
    FixtureFolder();
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // Creates name (default myid.mdb) from sql; fails the test on an SQL error.
    QString makeDatabase(const std::string& sql, const QString& name = QStringLiteral("myid.mdb")) const;
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// The table's schema as the generator writes it, R*Tree and triggers included.
extern const char* const kIndexedSchema;
// The table alone.
extern const char* const kPlainSchema;

// GBK bytes of a UTF-8 literal, as a QByteArray for comparing output.
QByteArray gbkBytes(const char* utf8);

} // namespace tarvel::testsupport
