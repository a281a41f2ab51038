// Writing a finished byte buffer to a file in one go: the thin step between a writer's sink
// and the disk; writing all of a buffer to a descriptor; reading a file whole up to a limit;
// removing a file.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel::platform {

// Creates the file or truncates an existing one and writes bytes to it. Throws
// platform::Error naming the file and the reason when it cannot be created or written.
void writeFileBytes(const QString& path, std::string_view bytes);

// The bytes of the regular file at path (the system's own spelling), opened without following
// a symbolic link, in one buffer sized once: a file of more than limit bytes, or one that grows
// past limit while it is read, is refused (EFBIG) and never held whole. Throws
// std::system_error with the reason.
std::string readFileUpTo(const std::string& path, std::size_t limit);

// Writes all of bytes to the open descriptor fd, again after an interrupted or short write;
// 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes) noexcept;

// Removes the name path (a link itself, never its target); a name that is gone already is no
// failure, nor is any other: the caller has nothing left to do about it.
void removeFile(const std::string& path) noexcept;

} // namespace tarvel::platform
