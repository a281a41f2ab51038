// Read afresh on each call, so a change to the file counts from the next 开始 or run.
#include "SearchSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace tarvel::core {
namespace {

const QString kSearchUrlKey = QStringLiteral("web/searchUrl");
const QString kEnabledKey = QStringLiteral("web/enabled");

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
    const QSettings file(searchSettingsFile(), QSettings::IniFormat);
    SearchSettings settings;
    if (file.contains(kSearchUrlKey)) {
        const std::string url = file.value(kSearchUrlKey).toString().trimmed().toStdString();
        if (isSearchAddress(url)) {
            settings.searchUrl = url;
        } else {
            settings.refusedUrl = url;
        }
    }
    settings.enabled = file.value(kEnabledKey, true).toString().trimmed().toLower() != QLatin1String("false");
    return settings;
}

void writeWebEnabled(bool enabled)
{
    QSettings file(searchSettingsFile(), QSettings::IniFormat);
    file.setValue(kEnabledKey, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tarvel::core
