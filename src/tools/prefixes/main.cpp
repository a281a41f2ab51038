// tarvel-prefixes: merges public prefix data files into myid.mdb and reports its coverage.
// A Qt Core program: no window, no display needed.
#include "PrefixesCommand.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-prefixes"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    return tarvel::tools::prefixes::runPrefixesCommand(QCoreApplication::arguments(), std::cout, std::cerr);
}
