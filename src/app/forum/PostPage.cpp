// The post page's lines and the page file.
#include "PostPage.h"

#include "HtmlEscape.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFile.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <system_error>

namespace tarvel::forum {

namespace {

// Rethrows a file failure as the program's Error: a translated message naming the path and the
// system's text for the error code, converted to GBK bytes.
[[noreturn]] void fail(const QString& path, const std::system_error& error)
{
    throw platform::Error(platform::gbk::fromUnicode(
        QCoreApplication::translate("tarvel::forum::PostPage", "Cannot write the post page %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error.code().value())))));
}

} // namespace

std::vector<std::string> postPageLines(const std::string& subject, const std::string& postHtml,
                                       const std::string& postUrl)
{
    // The body's onload submits form1 once the page has loaded, so the subject and the table go to
    // postUrl without a click; the form sits inside a div its style hides.
    return {
        "<title>Tarvel</title>",
        "<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>",
        "<body onload='form1.submit()'>",
        platform::gbk::fromUtf8("正在处理...."),
        "<div style='display:none'>",
        "<form name=form1 id=form1 method='post'  action='" + postUrl + "'>",
        "<input name=RoomID value=6>",
        // The subject as the value of a quoted attribute, the table as the TEXTAREA's content.
        "<input name=Subject id=Subject value='" + escapeHtml(subject, HtmlQuotes::Escape) + "'>",
        "<TEXTAREA  name='Body' id='Body' rows=16 cols=100 type='text'>",
        escapeHtml(postHtml, HtmlQuotes::Keep),
        "</TEXTAREA>",
        "<div>",
        "</form>",
    };
}

std::string postPageBytes(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        // Every line, the last included, gets CR LF, so n lines give n line ends.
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
    // Whatever is there goes first: a symbolic link itself is removed, never its target.
    try {
        platform::PrivateFile file(QFile::encodeName(path).toStdString(), platform::PrivateFile::Existing::Replace);
        file.write(bytes);
        file.close();
    } catch (const std::system_error& error) {
        fail(path, error);
    }
}

} // namespace tarvel::forum
