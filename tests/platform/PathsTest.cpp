// The user's own temporary folder: made private, and refused when it is not.
#include "platform/files/Paths.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarvel::platform;

namespace {

// Each test in this fixture points TMPDIR at a fresh QTemporaryDir, so the folder under test is
// made under a root the test owns; TearDown puts the saved value back.
class TempRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_root.path()));
        // The folder userTempFolder is expected to make: the temporary root, then "/tarvel-" and
        // the numeric user id, for example <root>/tarvel-1000 for user 1000.
        m_expected = m_root.path() + QStringLiteral("/tarvel-") + QString::number(getuid());
    }
    void TearDown() override { qputenv("TMPDIR", m_old); }

    QTemporaryDir m_root;
    QByteArray m_old;
    QString m_expected;
};

} // namespace

TEST_F(TempRoot, CreatesAPrivateFolderWithATrailingSeparator)
{
    EXPECT_EQ(userTempFolder(), m_expected + u'/');
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(m_expected).constData(), &info), 0);
    // Only the permission bits are compared: 0700 allows the owner everything and group and others
    // nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(userTempFolder(), m_expected + u'/'); // and uses it again
}

TEST_F(TempRoot, RefusesAFolderOthersCanWrite)
{
    ASSERT_TRUE(QDir().mkdir(m_expected));
    // The mode is set with chmod after mkdir because the umask would otherwise strip the write
    // bits for group and others.
    ASSERT_EQ(chmod(QFile::encodeName(m_expected).constData(), 0777), 0);
    EXPECT_THROW(userTempFolder(), Error);
}

TEST_F(TempRoot, RefusesASymbolicLink)
{
    QTemporaryDir elsewhere;
    // The link's target is itself private, so the refusal can come only from the name being a
    // symbolic link and not from the target's mode.
    ASSERT_EQ(chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(elsewhere.path(), m_expected));
    EXPECT_THROW(userTempFolder(), Error);
}

TEST_F(TempRoot, AMissingTemporaryFolderIsRefusedNotReplacedByTheRootFolder)
{
    // Qt's temporary path is empty then; the folder must not become /tarvel-<uid>.
    const QString missing = m_root.path() + QStringLiteral("/missing");
    // This replaces the fixture's TMPDIR with a path that does not exist; TearDown still restores
    // the saved value.
    qputenv("TMPDIR", QFile::encodeName(missing));
    const QString rootFolder = QStringLiteral("/tarvel-") + QString::number(getuid());
    const bool rootFolderBefore = QFileInfo::exists(rootFolder);
    try {
        userTempFolder();
        ADD_FAILURE() << "a folder was made";
    } catch (const Error& error) {
        // The message must name the intended folder under the missing path, which shows the name
        // was built from TMPDIR and not from an empty path.
        EXPECT_NE(std::string(error.what()).find(QFile::encodeName(missing + QStringLiteral("/tarvel-")).toStdString()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Compared with the state before the call rather than with false, since /tarvel-<uid> may
    // already exist on the machine.
    EXPECT_EQ(QFileInfo::exists(rootFolder), rootFolderBefore);
}

TEST(Paths, ApplicationFolderEndsWithASeparator)
{
    const QString folder = applicationFolder();
    EXPECT_TRUE(folder.endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
