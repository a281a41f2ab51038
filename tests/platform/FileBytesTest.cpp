// The bounded reader: a file read whole up to a limit; what is too long or not a regular file
// is refused rather than read.
#include "platform/files/FileBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

void writeAll(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

TEST(FileBytes, TheBoundedReaderRefusesWhatItMustNotReadWhole)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    writeAll(folder + "empty", "");
    writeAll(folder + "ten", "0123456789");
    ASSERT_EQ(::symlink((folder + "ten").c_str(), (folder + "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder + "folder").c_str(), 0700), 0);
    const struct {
        const char* name;
        std::size_t limit;
        std::string bytes; // read whole
        int error;         // or refused so
    } cases[] = {
        {"empty", 0, "", 0},        {"ten", 10, "0123456789", 0}, {"ten", 100, "0123456789", 0}, {"ten", 9, "", EFBIG},
        {"link", 100, "", ELOOP},   {"fifo", 100, "", ENXIO}, // at once: nobody writes into it
        {"folder", 100, "", ENXIO}, {"missing", 100, "", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.limit));
        try {
            EXPECT_EQ(tarvel::platform::readFileUpTo(folder + c.name, c.limit), c.bytes);
            EXPECT_EQ(c.error, 0);
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error) << error.what();
        }
    }
}
