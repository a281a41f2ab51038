// The post page as bytes: its 13 lines, the escaping that keeps the subject and the table
// inside their elements, and the page file replacing whatever was at its path.
#include "app/forum/PostPage.h"

#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tarvel;

namespace {

std::string readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll().toStdString();
}

void writeAll(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

TEST(PostPage, ThirteenLinesByteForByte)
{
    // Subject "Tarvel 结果", a one-row table; GBK bytes throughout, CR LF after every line.
    const std::string subject = "Tarvel \xbd\xe1\xb9\xfb";
    const std::string table = "<table width=100% cellspacing=1 cellpadding=3 bgcolor=#E1E9FF>"
                              "<tr bgcolor='#ffffff'><td>13800138000</td><td>\xb1\xb1\xbe\xa9</td>"
                              "<td>\xb1\xb1\xbe\xa9</td><td>\xd2\xc6\xb6\xaf</td></tr></table>";
    const std::string expected =
        "<title>Tarvel</title>\r\n"
        "<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>\r\n"
        "<body onload='form1.submit()'>\r\n"
        "\xd5\xfd\xd4\xda\xb4\xa6\xc0\xed....\r\n"
        "<div style='display:none'>\r\n"
        "<form name=form1 id=form1 method='post'  action='http://forum.test/7788/postq.asp'>\r\n"
        "<input name=RoomID value=6>\r\n"
        "<input name=Subject id=Subject value='Tarvel \xbd\xe1\xb9\xfb'>\r\n"
        "<TEXTAREA  name='Body' id='Body' rows=16 cols=100 type='text'>\r\n"
        "&lt;table width=100% cellspacing=1 cellpadding=3 bgcolor=#E1E9FF&gt;"
        "&lt;tr bgcolor='#ffffff'&gt;&lt;td&gt;13800138000&lt;/td&gt;&lt;td&gt;\xb1\xb1\xbe\xa9&lt;/td&gt;"
        "&lt;td&gt;\xb1\xb1\xbe\xa9&lt;/td&gt;&lt;td&gt;\xd2\xc6\xb6\xaf&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;\r\n"
        "</TEXTAREA>\r\n"
        "<div>\r\n"
        "</form>\r\n";
    const auto lines = forum::postPageLines(subject, table, "http://forum.test/7788/postq.asp");
    EXPECT_EQ(lines.size(), 13u);
    EXPECT_EQ(forum::postPageBytes(lines), expected);
}

TEST(PostPage, EscapingKeepsSubjectAndTableInsideTheirElements)
{
    struct Case {
        const char* text;
        const char* attribute; // line 8's value
        const char* content;   // line 10
    };
    const Case cases[] = {
        {"plain \xbd\xe1\xb9\xfb", "plain \xbd\xe1\xb9\xfb", "plain \xbd\xe1\xb9\xfb"},
        {"it's", "it&#39;s", "it's"},
        {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
        {"a&b", "a&amp;b", "a&amp;b"},
        {"&lt;", "&amp;lt;", "&amp;lt;"},
        {"'><script>x()</script>", "&#39;&gt;&lt;script&gt;x()&lt;/script&gt;",
         "'&gt;&lt;script&gt;x()&lt;/script&gt;"},
        {"</TEXTAREA><b>", "&lt;/TEXTAREA&gt;&lt;b&gt;", "&lt;/TEXTAREA&gt;&lt;b&gt;"},
        // GBK trail bytes start at 0x40, above every escaped byte: characters pass whole.
        {"\x81\x40\xfe\x7e", "\x81\x40\xfe\x7e", "\x81\x40\xfe\x7e"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto lines = forum::postPageLines(c.text, c.text, "u");
        EXPECT_EQ(lines[7], std::string("<input name=Subject id=Subject value='") + c.attribute + "'>") << c.text;
        EXPECT_EQ(lines[9], c.content) << c.text;
    }
}

TEST(PostPage, FileReplacesWhateverIsAtItsPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("temp.htm"));
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const std::string page = "<title>t</title>\r\n";

    // Nothing there yet.
    forum::savePostPage(path, page);
    EXPECT_EQ(readAll(path), page);

    // An older, longer page is replaced, not overwritten in part.
    writeAll(path, std::string(4096, 'x'));
    forum::savePostPage(path, page);
    EXPECT_EQ(readAll(path), page);

    // A symbolic link is replaced by the page itself; its target stays as it was.
    writeAll(outside, "keep");
    QFile::remove(path);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
    forum::savePostPage(path, page);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), page);
    EXPECT_EQ(readAll(outside), "keep");

    // A folder in its place cannot be removed or written: the failure is reported.
    QFile::remove(path);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("temp.htm")));
    EXPECT_THROW(forum::savePostPage(path, page), platform::Error);
}
