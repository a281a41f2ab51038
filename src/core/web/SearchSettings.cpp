// Read afresh on each call, so a change to the file counts from the next 开始 or run. The file
// is read by a parser of its own, not QSettings: QSettings would wait on a FIFO, read a file of
// any size, say nothing of a file it could not read, and take a value holding a comma for a list.
#include "SearchSettings.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvel::core {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::core::SearchSettings)
};

const QString kGroup = QStringLiteral("web");
const QString kSearchUrlKey = QStringLiteral("searchUrl");
const QString kEnabledKey = QStringLiteral("enabled");
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)).toStdString();
}

// One line of the file: a key line knows its group, key and value.
struct Line {
    QString text;
    QString group;
    QString key; // empty: no key line
    QString value;
};

// The file's lines, or why there are none to be had.
struct ReadFile {
    bool exists = false;
    bool byteOrderMark = false;
    std::optional<std::string> unreadable;
    std::vector<Line> lines;
};

// The bytes of the regular file at path, at most kSettingsFileLimit of them.
std::string readBytes(const std::string& path)
{
    // O_NONBLOCK: a FIFO opened for reading would wait for a writer; a regular file ignores it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (S_ISDIR(info.st_mode)) {
        throw std::system_error(EISDIR, std::generic_category());
    }
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error(Texts::tr("not a regular file").toStdString());
    }
    if (static_cast<std::uint64_t>(info.st_size) > kSettingsFileLimit) {
        throw std::runtime_error(Texts::tr("larger than %1 KiB").arg(kSettingsFileLimit / 1024).toStdString());
    }
    std::string bytes(kSettingsFileLimit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > kSettingsFileLimit) {
        throw std::runtime_error(Texts::tr("larger than %1 KiB").arg(kSettingsFileLimit / 1024).toStdString());
    }
    bytes.resize(got);
    return bytes;
}

// The lines of text; throws std::runtime_error naming the first line that is none of the forms.
std::vector<Line> parse(const std::string& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A byte-order mark, as editors on Windows write one, is no part of the first line.
    const std::string_view body =
        std::string_view(bytes).starts_with(kByteOrderMark) ? std::string_view(bytes).substr(3) : bytes;
    const QString text = decoder(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (decoder.hasError()) {
        throw std::runtime_error(Texts::tr("not UTF-8 text").toStdString());
    }
    std::vector<Line> lines;
    QString group;
    const QStringList texts = text.split(u'\n');
    for (qsizetype number = 0; number < texts.size(); ++number) {
        Line line{texts[number], group, {}, {}};
        const QString trimmed = line.text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
            lines.push_back(line);
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) {
                throw std::runtime_error(
                    Texts::tr("line %1 is neither [group] nor key=value").arg(number + 1).toStdString());
            }
            group = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.group = group;
            lines.push_back(line);
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals <= 0) {
            throw std::runtime_error(
                Texts::tr("line %1 is neither [group] nor key=value").arg(number + 1).toStdString());
        }
        line.key = trimmed.left(equals).trimmed();
        line.value = trimmed.mid(equals + 1).trimmed();
        if (line.value.size() >= 2 && line.value.startsWith(u'"') && line.value.endsWith(u'"')) {
            line.value = line.value.mid(1, line.value.size() - 2);
        }
        lines.push_back(line);
    }
    return lines;
}

ReadFile readFile(const QString& path)
{
    ReadFile file;
    const std::string name = QFile::encodeName(path).toStdString();
    struct stat link {};
    if (::lstat(name.c_str(), &link) != 0 && errno == ENOENT) {
        return file;
    }
    file.exists = true;
    try {
        const std::string bytes = readBytes(name);
        file.byteOrderMark = bytes.starts_with(kByteOrderMark);
        file.lines = parse(bytes);
    } catch (const std::system_error& error) {
        file.unreadable = systemReason(error.code().value());
    } catch (const std::runtime_error& error) {
        file.unreadable = error.what();
    }
    return file;
}

// The value of key in [web]: the last line that gives it.
std::optional<QString> valueOf(const std::vector<Line>& lines, const QString& key)
{
    std::optional<QString> value;
    for (const Line& line : lines) {
        if (line.group == kGroup && line.key == key) {
            value = line.value;
        }
    }
    return value;
}

} // namespace

bool isSearchAddress(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

QString searchSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvel/tarvel.conf");
}

SearchSettings readSearchSettings()
{
    const ReadFile file = readFile(searchSettingsFile());
    SearchSettings settings;
    if (file.unreadable) {
        settings.unreadable = file.unreadable;
        settings.enabled = false;
        return settings;
    }
    if (const std::optional<QString> url = valueOf(file.lines, kSearchUrlKey)) {
        const std::string text = url->toStdString();
        if (isSearchAddress(text)) {
            settings.searchUrl = text;
        } else {
            settings.refusedUrl = text;
        }
    }
    settings.enabled = valueOf(file.lines, kEnabledKey).value_or(QString()).toLower() != QLatin1String("false");
    return settings;
}

bool writeWebEnabled(bool enabled)
{
    const QString path = searchSettingsFile();
    ReadFile file = readFile(path);
    if (file.unreadable) {
        return false;
    }
    const QString setting = kEnabledKey + u'=' + (enabled ? QStringLiteral("true") : QStringLiteral("false"));
    // The line that gives the switch now is changed; without one, it joins the end of [web].
    std::optional<std::size_t> given;
    std::optional<std::size_t> groupEnd;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        const Line& line = file.lines[i];
        if (line.group != kGroup) {
            continue;
        }
        if (line.key == kEnabledKey) {
            given = i;
        }
        if (!line.key.isEmpty() || line.text.trimmed().startsWith(u'[')) {
            groupEnd = i + 1;
        }
    }
    QStringList texts;
    for (const Line& line : file.lines) {
        texts += line.text;
    }
    if (given) {
        texts[static_cast<qsizetype>(*given)] = setting;
    } else if (groupEnd) {
        texts.insert(static_cast<qsizetype>(*groupEnd), setting);
    } else {
        // A file ending in a line end holds an empty last line, which stays last.
        const bool endsInNewline = !texts.isEmpty() && texts.constLast().isEmpty();
        if (endsInNewline) {
            texts.removeLast();
        }
        texts += {u'[' + kGroup + u']', setting, QString()};
    }
    // A link to the file (kept with the user's other settings) stays a link.
    const QString target = file.exists ? QFileInfo(path).canonicalFilePath() : path;
    if (!QDir().mkpath(QFileInfo(target).path())) {
        return false;
    }
    try {
        platform::writeFileBytes(target, std::string(file.byteOrderMark ? kByteOrderMark : "") +
                                             texts.join(u'\n').toStdString());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace tarvel::core
