// 关于: which Tarvel this is, which table it answers from and where that table's data came from.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace tarvel::app {

// The box's text (GBK) for the table in databaseFile: the version, the table's path with its
// prefixes and ranges (or why it cannot be read), the seed's source and version as the build
// knew them, and the data's licence.
std::string aboutText(const QString& databaseFile);

// Shows the box for the table the window uses.
void showAbout(QWidget* owner);

} // namespace tarvel::app
