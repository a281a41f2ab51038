// Files put in place whole: until a file is placed its name shows what was there before, a
// file given up leaves nothing behind, a link at the name is replaced and never written
// through, a locked temporary survives another program's sweep, an unnamed temporary is
// nowhere until it is placed, and a name as long as the folder takes still gets a temporary.
#include "platform/files/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using tarvel::platform::AtomicFile;

namespace {

// Gives "<unreadable>" when the file cannot be opened, so the cases can expect that text for a
// name nothing holds yet.
std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
}

// The assertion is inside a void helper, so a failed open ends only this helper and the calling
// test goes on.
void writeAll(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Hidden and system entries are listed too, so a leftover dot-named temporary or a FIFO is
// counted, and the list comes back sorted by name.
QStringList entries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat reports a link itself rather than its target; the mask keeps the permission bits and drops
// the file type.
unsigned modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Sets only placing and access; every other option keeps its default.
AtomicFile::Options options(AtomicFile::Placing placing, AtomicFile::Access access)
{
    AtomicFile::Options made;
    made.placing = placing;
    made.access = access;
    return made;
}

} // namespace

TEST(AtomicFile, TheNameShowsTheOldFileUntilTheNewOneIsWhole)
{
    using Placing = AtomicFile::Placing;
    using Access = AtomicFile::Access;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // With mask 022 a new ordinary file gets 0666 & ~022 = 0644, the mode the LikeReplaced case
    // with no older file expects; the previous mask is restored after the loop.
    const mode_t mask = ::umask(022);
    const struct {
        const char* what;
        std::function<void(const std::string& name)> prepare; // what holds the name before
        AtomicFile::Options options;
        bool placed;     // the new file holds the name afterwards
        unsigned mode;   // the file's mode afterwards
        std::string old; // what the name reads before the new file is placed
    } cases[] = {
        {"a new private file", [](const std::string&) {}, options(Placing::Replace, Access::Private), true, 0600,
         "<unreadable>"},
        {"a private file over an older one",
         [](const std::string& name) {
             // Made 0644 so that a result of 0600 shows the private mode was applied rather than
             // kept from the older file.
             writeAll(name, "old");
             ::chmod(name.c_str(), 0644);
         },
         options(Placing::Replace, Access::Private), true, 0600, "old"},
        {"a new file like any other", [](const std::string&) {}, options(Placing::Replace, Access::LikeReplaced), true,
         0644, "<unreadable>"},
        {"the old file's permissions",
         [](const std::string& name) {
             // 0640 differs from the 0644 the umask would give, so a result of 0640 can only come
             // from the replaced file.
             writeAll(name, "old");
             ::chmod(name.c_str(), 0640);
         },
         options(Placing::Replace, Access::LikeReplaced), true, 0640, "old"},
        {"kept: the name is free", [](const std::string&) {}, options(Placing::KeepExisting, Access::Private), true,
         0600, "<unreadable>"},
        {"kept: another program's file is there",
         [](const std::string& name) {
             // With KeepExisting and a file already at the name, place is expected to fail and
             // leave this file and its 0644 untouched.
             writeAll(name, "old");
             ::chmod(name.c_str(), 0644);
         },
         options(Placing::KeepExisting, Access::Private), false, 0644, "old"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes to its own name, file0, file1 and so on, so after a case the folder
        // should hold exactly n files.
        const std::string name = folder + "file" + std::to_string(n++);
        c.prepare(name);
        {
            AtomicFile file(name, c.options);
            file.write("new");
            // Before close and after it, the name must still read as before, so a reader never
            // sees the new content half-written.
            EXPECT_EQ(readAll(name), c.old);
            file.close();
            EXPECT_EQ(readAll(name), c.old);
            EXPECT_EQ(file.place(), c.placed);
        }
        EXPECT_EQ(readAll(name), c.placed ? "new" : "old");
        EXPECT_EQ(modeOf(name), c.mode);
        // For example, after the third case the folder must hold only file0 to file2; one more
        // entry would be a temporary left behind.
        EXPECT_EQ(entries(folder).size(), static_cast<std::size_t>(n)) << entries(folder).join(u' ').toStdString();
    }
    ::umask(mask);
}

TEST(AtomicFile, AFileGivenUpLeavesTheOldOneAndNoTemporary)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeAll(folder + "out.csv", "old");
    {
        // Default options, and the scope ends without place, so the destructor is what gives the
        // file up.
        AtomicFile file(folder + "out.csv", {});
        file.write("half");
        // The temporary sits beside the file, named after it.
        EXPECT_EQ(file.temporaryName().rfind(folder + "out.csv.", 0), 0u) << file.temporaryName();
        // The temporary's name is the file's name with a dot and six characters, the same length
        // as the pattern.
        EXPECT_EQ(file.temporaryName().size(), (folder + "out.csv.XXXXXX").size());
        EXPECT_EQ(readAll(file.temporaryName()), "half");
        // The temporary is 0600 whatever the file it replaces.
        EXPECT_EQ(modeOf(file.temporaryName()), 0600u);
    }
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("out.csv")});
    EXPECT_EQ(readAll(folder + "out.csv"), "old");
}

TEST(AtomicFile, ALinkAtTheNameIsReplacedNeverWrittenThrough)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeAll(folder + "target", "someone else's");
    // The name index is a symbolic link to target before the write.
    ASSERT_EQ(::symlink((folder + "target").c_str(), (folder + "index").c_str()), 0);

    // Inside a folder's descriptor, as the index cache writes.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    AtomicFile::Options cache;
    cache.sync = false;
    // The pattern is relative to the folder descriptor, like the name passed below.
    cache.temporary = "index.XXXXXX.tmp";
    {
        AtomicFile file("index", cache, folderFd);
        EXPECT_EQ(file.temporaryName().size(), std::string("index.XXXXXX.tmp").size());
        file.write("mine");
        // commit is used here in place of close followed by place.
        EXPECT_TRUE(file.commit());
    }
    ::close(folderFd);
    struct stat info {};
    ASSERT_EQ(::lstat((folder + "index").c_str(), &info), 0);
    // A regular file at the name shows the link itself was replaced, and the next lines show
    // target kept its content.
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readAll(folder + "index"), "mine");
    EXPECT_EQ(readAll(folder + "target"), "someone else's");
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("index"), QStringLiteral("target")}));
}

TEST(AtomicFile, ASweepRemovesOnlyTheTemporariesNobodyHolds)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    AtomicFile::Options locked = options(AtomicFile::Placing::KeepExisting, AtomicFile::Access::Private);
    locked.lock = true;
    locked.temporary = folder + ".copy.XXXXXX";
    AtomicFile held(folder + "copy", locked);
    held.write("being copied");
    // The other entries are made while this temporary is still held.
    held.close(); // synced, still open and locked

    // A program that ended half-way, names that do not fit, and a FIFO that fits.
    writeAll(folder + ".copy.a1b2c3", "left behind");
    // Seven characters after ".copy." do not fit the six of the pattern; the next name lacks the
    // leading dot.
    writeAll(folder + ".copy.toolong", "not a temporary");
    writeAll(folder + "copy.a1b2c3", "not a temporary");
    // Although its name fits, the FIFO is expected to survive, so only the regular file
    // .copy.a1b2c3 should be removed.
    ASSERT_EQ(::mkfifo((folder + ".copy.fifo01").c_str(), 0600), 0);

    tarvel::platform::removeUnheldTemporaries(folder, ".copy.XXXXXX");
    // Everything except .copy.a1b2c3, including the held temporary, must remain.
    QStringList kept = {QStringLiteral(".copy.fifo01"),
                        QString::fromStdString(held.temporaryName().substr(folder.size())),
                        QStringLiteral(".copy.toolong"), QStringLiteral("copy.a1b2c3")};
    // Both lists are sorted the same way so the comparison does not depend on the order entryList
    // returns.
    kept.sort();
    QStringList left = entries(folder);
    left.sort();
    EXPECT_EQ(left, kept);
    // Placing still works after the sweep, showing the locked temporary was not removed.
    EXPECT_TRUE(held.place());
    EXPECT_EQ(readAll(folder + "copy"), "being copied");
    // Placing moves the temporary to the name, so its own name no longer exists.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(held.temporaryName())));
}

TEST(AtomicFile, AnUnnamedTemporaryIsNowhereUntilItIsPlaced)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeAll(folder + "saved.csv", "old");
    ::chmod((folder + "saved.csv").c_str(), 0640);
    AtomicFile::Options unnamed = options(AtomicFile::Placing::Replace, AtomicFile::Access::LikeReplaced);
    unnamed.unnamed = true;
    {
        // Given up: nothing to remove, nothing left.
        AtomicFile file(folder + "saved.csv", unnamed);
        file.write("half");
        // An unnamed temporary has no name in the folder, and the folder still holds only
        // saved.csv.
        EXPECT_TRUE(file.temporaryName().empty());
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("saved.csv")});
    }
    EXPECT_EQ(readAll(folder + "saved.csv"), "old");
    {
        AtomicFile file(folder + "saved.csv", unnamed);
        // A library that writes to a name writes the temporary through it, truncating it.
        std::FILE* stream = std::fopen(file.writablePath().c_str(), "wb");
        // writablePath must give a path fopen can open for writing.
        ASSERT_NE(stream, nullptr) << file.writablePath();
        std::fputs("new, from a library", stream);
        ASSERT_EQ(std::fclose(stream), 0);
        file.close();
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("saved.csv")});
        // After close the library's content is still invisible until place.
        EXPECT_EQ(readAll(folder + "saved.csv"), "old");
        EXPECT_TRUE(file.place());
    }
    EXPECT_EQ(readAll(folder + "saved.csv"), "new, from a library");
    // LikeReplaced carries over the older file's 0640.
    EXPECT_EQ(modeOf(folder + "saved.csv"), 0640u);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("saved.csv")});
}

TEST(AtomicFile, ANameAsLongAsTheFolderTakesGetsAShortenedTemporary)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // The longest single name this folder's file system allows, for example 255 bytes.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // More than 16 keeps sizes such as most - 10 from going below zero.
    ASSERT_GT(longest, 16);
    // Whole pieces are appended while they fit, so the text never exceeds bytes and never splits a
    // multi-byte piece: "测" is 3 bytes, so 255 bytes gives 85 copies but 254 gives 84, 252 bytes.
    const auto repeat = [](const std::string& piece, std::size_t bytes) {
        std::string text;
        while (text.size() + piece.size() <= bytes) {
            text += piece;
        }
        return text;
    };
    const auto most = static_cast<std::size_t>(longest);
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"the longest name, ASCII", repeat("a", most)},
        {"the longest name less the suffix", repeat("b", most - 7)},
        {"one byte past the room for the suffix", repeat("c", most - 6)},
        // 3-byte characters: the cut may not split one.
        {"Chinese up to the longest name", repeat("测", most)},
        {"Chinese and an extension", repeat("资", most - 4) + ".csv"},
        {"a newline in the name", repeat("d", most - 10) + "\nline.csv"},
    };
    // Every case is run with a named and with an unnamed temporary.
    for (const bool unnamed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed" : ", named"));
            ASSERT_LE(c.name.size(), most);
            const std::string path = folder + c.name;
            AtomicFile::Options made;
            made.unnamed = unnamed;
            {
                AtomicFile file(path, made);
                file.write(c.what);
                file.close();
                EXPECT_TRUE(file.place());
                const std::string temporary = file.temporaryName().substr(folder.size());
                EXPECT_LE(temporary.size(), most);
                // A round trip through QString changes bytes that are not valid UTF-8, which is
                // what a cut through a character leaves.
                EXPECT_TRUE(QString::fromUtf8(temporary).toUtf8().toStdString() == temporary)
                    << "a character cut: " << temporary;
                // stem is how much of the name fits before the 7-byte suffix: a 255-byte name
                // gives 248, and at least 246 bytes must remain, allowing up to two bytes dropped
                // so a 3-byte character is not split.
                const std::size_t stem = std::min(c.name.size(), most - 7);
                EXPECT_EQ(temporary.substr(0, 3), c.name.substr(0, 3));
                EXPECT_GE(temporary.size(), stem - 2);
            }
            EXPECT_EQ(readAll(path), c.what);
            // Only the placed file remains; it is unlinked next so each case starts from an empty
            // folder.
            EXPECT_EQ(entries(folder).size(), 1);
            ::unlink(path.c_str());
        }
    }
}
