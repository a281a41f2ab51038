// Tarvel's catalogue is installed last, so that its texts win where it shares a context with
// one of Qt's.
#include "Translations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tarvel::i18n {
namespace {

void install(QCoreApplication& app, const QString& name, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), name, QStringLiteral("_"), folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

// Whether the messages locale (LC_ALL, else LC_MESSAGES, else LANG) is C or POSIX. Qt takes the
// languages from LANGUAGE whenever it is set, but a desktop sets LANGUAGE for the whole session,
// and LC_ALL=C in a script must still give the texts scripts and tests know, as gettext does.
bool messagesInC()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            return value == "C" || value == "POSIX" || value.startsWith("C.");
        }
    }
    return true;
}

} // namespace

void installTranslations(QCoreApplication& app, std::initializer_list<const char*> qtCatalogues)
{
    if (messagesInC()) {
        return;
    }
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : qtCatalogues) {
        install(app, QString::fromLatin1(name), qtFolder);
    }
    install(app, QStringLiteral("tarvel"), QStringLiteral(":/i18n"));
}

} // namespace tarvel::i18n
