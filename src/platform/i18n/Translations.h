// The desktop's language for everything a program shows people: Qt's own texts and Tarvel's.
#pragma once

#include <initializer_list>

class QCoreApplication;

namespace tarvel::i18n {

// Installs, for the language Qt reads from LC_ALL, LC_MESSAGES or LANG, the named catalogues
// of Qt's own texts (such as "qtbase") from Qt's translations folder and then Tarvel's
// catalogue, which is built into the program; a language without a translation keeps English,
// and so does a C or POSIX messages locale, whatever LANGUAGE lists.
void installTranslations(QCoreApplication& app, std::initializer_list<const char*> qtCatalogues);

} // namespace tarvel::i18n
