// Saving a file the user chose, whole or not at all: the thin step between a writer's sink and
// the disk; writing all of a buffer to a descriptor; reading a file whole up to a limit;
// removing a file.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel::platform {

class AtomicFile;

// Saves the file path through an AtomicFile in path's folder (unnamed while it is written,
// with the permissions of the file it replaces): fill writes the bytes, then the file is synced
// and renamed over path. Until then path keeps what it held, and on any failure (a full disk, an
// error of fill, the process killed) it still does and no temporary is left. A name that holds
// a folder or anything else but a regular file is refused; a link to a file saves the file it
// leads to. Throws platform::Error, GBK: lead
// (UTF-8, "无法写入文件"), the name and the reason in words; an Error that fill throws passes
// as it is.
void saveFile(const QString& path, const char* lead, const std::function<void(AtomicFile& file)>& fill);

// The text of such a failure, GBK.
std::string saveFailure(const char* lead, const QString& path, const QString& reason);

// saveFile of bytes, with the lead "无法写入文件".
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
