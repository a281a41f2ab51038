// Writing a finished byte buffer to a file in one go: the thin step between a writer's sink
// and the disk.
#pragma once

#include <QString>
#include <string_view>

namespace tarvel::platform {

// Creates the file or truncates an existing one and writes bytes to it. Throws
// platform::Error naming the file and the reason when it cannot be created or written.
void writeFileBytes(const QString& path, std::string_view bytes);

} // namespace tarvel::platform
