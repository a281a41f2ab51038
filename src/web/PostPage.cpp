// The post page's lines, their escaping, and the page file.
#include "PostPage.h"

#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/Paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel::web {

namespace {

// Escapes &, < and > always, and the two quote marks only when quotes is true, since only
// attribute values need them; for example "a<'b" becomes "a&lt;&#39;b" with quotes and "a&lt;'b"
// without.
std::string escape(const std::string& text, bool quotes)
{
    std::string out;
    // The reserve is only a lower bound: each escaped character adds up to five more bytes.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += quotes ? "&#39;" : "'";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// An open file descriptor, closed on every path out.
class FileHandle {
public:
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FileHandle()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    // Gives the descriptor up and leaves -1, so the destructor skips close and the caller can
    // check close's own result.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Reads errno for its message, so it must be called straight after the system call that failed.
[[noreturn]] void fail(const QString& path)
{
    throw platform::Error("Cannot write the post page " + platform::gbk::fromUnicode(path) + ": " +
                          std::strerror(errno));
}

} // namespace

std::string escapeAttribute(const std::string& text)
{
    return escape(text, true);
}

std::string escapeText(const std::string& text)
{
    return escape(text, false);
}

// The subject sits inside a single-quoted attribute, so it needs the quote escaping; the body goes
// inside TEXTAREA as text; postUrl is inserted as given. The body's onload submits form1, so
// opening the page posts it.
std::vector<std::string> postPageLines(const std::string& subject, const std::string& postHtml,
                                       const std::string& postUrl)
{
    return {
        "<title>Tarvel</title>",
        "<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>",
        "<body onload='form1.submit()'>",
        platform::gbk::fromUtf8("正在处理...."),
        "<div style='display:none'>",
        "<form name=form1 id=form1 method='post'  action='" + postUrl + "'>",
        "<input name=RoomID value=6>",
        "<input name=Subject id=Subject value='" + escapeAttribute(subject) + "'>",
        "<TEXTAREA  name='Body' id='Body' rows=16 cols=100 type='text'>",
        escapeText(postHtml),
        "</TEXTAREA>",
        "<div>",
        "</form>",
    };
}

// Every line ends with CRLF, the last one too; no lines give an empty string.
std::string postPageBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

QString postPagePath()
{
    return platform::userTempFolder() + QStringLiteral("temp.htm");
}

void savePostPage(const QString& path, const std::string& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Whatever is there goes first; unlink removes a symbolic link itself, never its target.
    ::unlink(name.constData());
    // O_NOFOLLOW makes open fail if a symbolic link took the name after the unlink; mode 0600
    // gives read and write to the owner only.
    FileHandle file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        fail(path);
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset; an interrupted
    // call is retried.
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path);
        }
        written += static_cast<size_t>(n);
    }
    // A failed close can mean the data did not reach the file, so it is reported like a failed
    // write.
    if (::close(file.release()) != 0) {
        fail(path);
    }
}

} // namespace tarvel::web
