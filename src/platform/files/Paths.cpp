// Folder lookups, and the checks that make the temporary folder the user's own.
#include "Paths.h"

#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel::platform {

namespace {

QString& folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString applicationFolder()
{
    if (!folderOverride().isEmpty()) {
        return folderOverride();
    }
    return QCoreApplication::applicationDirPath() + u'/';
}

void overrideApplicationFolder(const QString& folder)
{
    folderOverride() = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

QString userTempFolder()
{
    // Qt names no folder when the one TMPDIR names does not exist: that folder is still the
    // place (and mkdir says why it cannot be used), never the root folder.
    QString base = QDir::tempPath();
    if (base.isEmpty()) {
        const QString named = qEnvironmentVariable("TMPDIR");
        base = QDir::cleanPath(named.isEmpty() ? QStringLiteral("/tmp") : named);
    }
    const QString folder = base + QStringLiteral("/tarvel-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        throw Error(gbk::fromUnicode(
            QCoreApplication::translate("tarvel::platform::Paths", "Cannot create the temporary folder %1: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)))));
    }
    struct stat info {};
    // lstat: a symbolic link planted in the shared temporary folder is not followed.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw Error(gbk::fromUnicode(QCoreApplication::translate("tarvel::platform::Paths",
                                                                 "The temporary folder %1 is not a private folder "
                                                                 "of this user")
                                         .arg(folder)));
    }
    return folder + u'/';
}

} // namespace tarvel::platform
