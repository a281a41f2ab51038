// The folders the system works in: the executable's own and the user's temporary folder.
#pragma once

#include <QString>

namespace tarvel::platform {

// The folder of the executable, with a trailing '/'.
QString applicationFolder();
// Makes applicationFolder() answer folder instead (an empty text undoes it). Tests use it
// to give the program its files in a folder of their own.
void overrideApplicationFolder(const QString& folder);

// The user's own temporary folder (tarvel-<uid> inside the system's temporary folder, mode
// 0700, owned by the user, writable by nobody else), with a trailing '/'. Created on first
// use; throws Error when it cannot be made safe.
QString userTempFolder();

} // namespace tarvel::platform
