// Tarvel's catalogue is installed last, so that its texts win where it shares a context with
// one of Qt's.
#include "Translations.h"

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

} // namespace

void installTranslations(QCoreApplication& app, std::initializer_list<const char*> qtCatalogues)
{
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : qtCatalogues) {
        install(app, QString::fromLatin1(name), qtFolder);
    }
    install(app, QStringLiteral("tarvel"), QStringLiteral(":/i18n"));
}

} // namespace tarvel::i18n
