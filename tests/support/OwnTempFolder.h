// A temporary folder of the test program's own: TMPDIR points into it while the program runs,
// so nothing a test writes lands in the user's temporary folder, and it goes when the program ends.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tarvel::testsupport {

class OwnTempFolder {
public:
    OwnTempFolder()
        : m_oldTmp(qgetenv("TMPDIR"))
        , m_folder(QDir::tempPath() + QStringLiteral("/tarvel-test-XXXXXX"))
    {
        if (!m_folder.isValid()) {
            std::fprintf(stderr, "cannot create a temporary folder in %s: %s\n", qPrintable(QDir::tempPath()),
                         qPrintable(m_folder.errorString()));
            std::exit(1);
        }
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~OwnTempFolder()
    {
        if (m_oldTmp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_oldTmp);
        }
    }
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;

private:
    QByteArray m_oldTmp;
    QTemporaryDir m_folder;
};

} // namespace tarvel::testsupport
