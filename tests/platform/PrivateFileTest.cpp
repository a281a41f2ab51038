// Private files created new: whatever already holds the name (a file, a link, a link to
// nowhere) is refused and left as it was, so no two writers ever share one file.
#include "platform/files/PrivateFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using tarvel::platform::PrivateFile;

namespace {

// Returns "<unreadable>" instead of failing when the file cannot be opened, so a comparison shows
// that marker in its failure message.
std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
}

// The ASSERT_TRUE here leaves only this helper on failure, not the calling test.
void writeAll(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

TEST(PrivateFile, CreatedNewOrNotAtAll)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string target = folder + "target";
    // Every case except the free name may reach this file through a link, and its bytes must be
    // unchanged at the end.
    writeAll(target, "another writer's bytes");

    const struct {
        const char* what;
        std::function<void(const std::string& name)> prepare;
        bool created;
    } cases[] = {
        {"free name", [](const std::string&) {}, true},
        {"a file there", [](const std::string& name) { writeAll(name, "another writer's page"); }, false},
        {"a link to a file", [&](const std::string& name) { ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0); },
         false},
        {"a link to nowhere",
         [&](const std::string& name) { ASSERT_EQ(::symlink((folder + "nowhere").c_str(), name.c_str()), 0); }, false},
        {"a hard link to a file", [&](const std::string& name) { ASSERT_EQ(::link(target.c_str(), name.c_str()), 0); },
         false},
    };
    // Each case gets its own name (page0, page1 and so on), so what one case leaves behind cannot
    // affect the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder + "page" + std::to_string(n++);
        c.prepare(name);
        struct stat before {};
        // lstat records the link itself and not its target, and it also succeeds for a link to
        // nowhere, where stat would fail.
        const bool existed = ::lstat(name.c_str(), &before) == 0;
        try {
            PrivateFile file(name, PrivateFile::Existing::Fail);
            file.write("mine");
            file.close();
            EXPECT_TRUE(c.created);
            EXPECT_EQ(readAll(name), "mine");
            struct stat info {};
            ASSERT_EQ(::lstat(name.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } catch (const std::system_error& error) {
            EXPECT_FALSE(c.created) << error.what();
            // A refused name must fail with file_exists and not with some other error.
            EXPECT_EQ(error.code(), std::errc::file_exists);
            struct stat after {};
            ASSERT_EQ(::lstat(name.c_str(), &after), 0);
            EXPECT_TRUE(existed);
            // The same inode and size show that the name still holds the object it held before,
            // neither replaced nor truncated.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
    EXPECT_EQ(readAll(target), "another writer's bytes");
    // Opening through the dangling link must not have created the file it points to.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/nowhere")));
}
