// tarvel-lookup: batch lookup of mobile numbers without a window.
#include "LookupCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-lookup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    return tarvel::tools::lookup::runLookupCommand(QCoreApplication::arguments());
}
