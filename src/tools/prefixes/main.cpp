// tarvel-prefixes: merges public prefix data files into myid.mdb, reports its coverage and
// forgets what it learned from the web.
// A Qt Core program: no window, no display needed.
#include "PrefixesCommand.h"

#include "platform/i18n/Translations.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-prefixes"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    // Help, summary and failure lines in the desktop's language; Qt's catalogue holds the
    // option parser's own texts.
    tarvel::i18n::installTranslations(app, {"qtbase"});
    return tarvel::tools::prefixes::runPrefixesCommand(QCoreApplication::arguments(), std::cout, std::cerr);
}
