// tarvel-lookup: batch lookup of mobile numbers without a window.
#include "LookupCommand.h"

#include "platform/i18n/Translations.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-lookup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    // Help, summary and failure lines in the desktop's language; Qt's catalogue holds the
    // option parser's own texts.
    tarvel::i18n::installTranslations(app, {"qtbase"});
    return tarvel::tools::lookup::runLookupCommand(QCoreApplication::arguments());
}
