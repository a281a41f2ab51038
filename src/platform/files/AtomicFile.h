// A file written whole under a temporary name beside its own and put in place in one step, so
// that whoever opens the name finds what was there before (or nothing) or the finished file,
// never a part of it: the index cache, the user's copy of the prefix table, tarvel-lookup's -o
// file, every file the user saves from the windows. The one place that renames or links a file
// into place.
#pragma once

#include <fcntl.h>

#include <string>
#include <string_view>

namespace tarvel::platform {

class AtomicFile {
public:
    // How the finished file takes its name.
    enum class Placing {
        Replace,      // renamed over whatever the name holds
        KeepExisting, // linked to the name unless the name is taken: a file there already stays
    };
    // Who may read the file.
    enum class Access {
        Private,      // mode 0600
        LikeReplaced, // the mode of the file the name holds now (a link followed), else 0666 less the umask
    };
    struct Options {
        Placing placing = Placing::Replace;
        Access access = Access::Private;
        // fsync before the file is closed and put in place, so that a full disk is reported
        // while the old file still stands. A file system that cannot sync the file is no failure.
        bool sync = true;
        // flock(LOCK_EX) held from the temporary's creation until it is gone, so that
        // removeUnheldTemporaries in another program leaves it alone; the temporary stays open
        // until it is removed, after the file is in place.
        bool lock = false;
        // The temporary's name, in the same folder as the file's: "XXXXXX" in it becomes six
        // random letters and digits. Empty: the file's name followed by ".XXXXXX", its stem
        // shortened where that would pass the longest name the folder takes.
        std::string temporary;
        // The temporary is made without a name (O_TMPFILE) where the file system can, and
        // named only when it is put in place: a process killed while writing (kill -9, a power
        // cut) leaves nothing behind. Elsewhere it is named from the start. Not with lock.
        bool unnamed = false;
    };

    // Creates the temporary for the file name: a path, or with folder a name inside that
    // folder's descriptor, which the caller keeps open while this object lives. The temporary
    // is new (O_EXCL: nothing there is opened, a symbolic link included) and open for writing.
    // Throws std::system_error with the system's reason.
    AtomicFile(std::string name, Options options, int folder = AT_FDCWD);
    // Removes the temporary unless the file was put in place.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary's descriptor, open until close() (with lock, until the temporary is gone).
    int fd() const { return m_fd; }
    // The temporary's name, a path when the file was named by one: what a signal handler unlinks.
    // Empty while an unnamed temporary has none.
    const std::string& temporaryName() const { return m_temporary; }
    // A path by which a library that writes to a file name writes the temporary: its name, or
    // for an unnamed one its descriptor under /proc/self/fd. Opened with truncation it is still
    // the temporary, synced and put in place by this object.
    std::string writablePath() const;

    // Writes all of bytes, going on after an interruption. Throws std::system_error.
    void write(std::string_view bytes);
    // Syncs (unless the options say not) and closes the temporary. Throws std::system_error,
    // and the temporary stays until the object goes.
    void close();
    // Closes the temporary when it is open and puts it in place; the temporary's name is gone
    // afterwards. False when KeepExisting found the name taken: that file stays, this one is
    // dropped. Throws std::system_error, and the temporary stays until the object goes.
    bool place();
    // close() and place().
    bool commit()
    {
        close();
        return place();
    }

private:
    void createNamed(const std::string& pattern, std::size_t at);
    bool createUnnamed(const std::string& pattern);
    // Gives an unnamed temporary a name of pattern m_pattern (link through /proc).
    void nameTemporary();
    void removeTemporary() noexcept;

    std::string m_name;
    std::string m_temporary;
    std::string m_pattern;
    Options m_options;
    int m_folder;
    int m_fd = -1;
    bool m_closed = false;
    bool m_placed = false;
};

// Removes the entries of folder whose names fit pattern ("XXXXXX" in it standing for any six
// bytes) and that are regular files no program holds locked: the temporaries of AtomicFiles
// made with lock whose programs ended before they were in place. A temporary another program
// is still writing stays, and so does anything that is not a regular file.
void removeUnheldTemporaries(const std::string& folder, std::string_view pattern);

} // namespace tarvel::platform
