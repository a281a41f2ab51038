// A temporary folder of the test program's own: TMPDIR points into it while the program runs,
// so nothing a test writes lands in the user's temporary folder, and it goes when the program ends.
// XDG_CACHE_HOME points into it too: the tools a test starts keep their index cache there,
// never in the user's ~/.cache; and XDG_CONFIG_HOME, so no test reads or writes the user's
// settings.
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
        , m_oldCache(qgetenv("XDG_CACHE_HOME"))
        , m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
        , m_folder(QDir::tempPath() + QStringLiteral("/tarvel-test-XXXXXX"))
    {
        if (!m_folder.isValid()) {
            std::fprintf(stderr, "cannot create a temporary folder in %s: %s\n", qPrintable(QDir::tempPath()),
                         qPrintable(m_folder.errorString()));
            std::exit(1);
        }
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path() + QStringLiteral("/config")));
    }
    ~OwnTempFolder()
    {
        if (m_oldTmp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_oldTmp);
        }
        if (m_oldCache.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", m_oldCache);
        }
        if (m_oldConfig.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        }
    }
    OwnTempFolder(const OwnTempFolder&) = delete;
    OwnTempFolder& operator=(const OwnTempFolder&) = delete;

private:
    QByteArray m_oldTmp;
    QByteArray m_oldCache;
    QByteArray m_oldConfig;
    QTemporaryDir m_folder;
};

} // namespace tarvel::testsupport
