// The fetch goes through a page file, as the cut reads the page back from disk; the file is
// created in the user's own temporary folder without following a symbolic link.
#include "WebFetch.h"

#include "WebLookup.h"

#include "platform/events/Messages.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFile.h"
#include "platform/net/Http.h"
#include "platform/text/Error.h"

#include <QFile>
#include <QTime>

#include <fstream>
#include <iterator>
#include <memory>

namespace tarvel::core {
namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw platform::Error("Cannot read the page file " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

PageFetch fetchPage(const std::string& key)
{
    const WebLookupSettings& settings = webLookupSettings();
    const QTime now = QTime::currentTime();
    const std::string folder = QFile::encodeName(platform::userTempFolder()).toStdString();

    PageFetch result;
    result.pagePath = pageFileName(folder, key, now.second(), now.msec());
    std::string contentType;
    try {
        auto http = std::make_unique<platform::HttpClient>();
        platform::PrivateFile page(result.pagePath, platform::PrivateFile::Existing::Truncate);
        http->setFollowRedirects(true);
        http->setTimeouts(settings.connectTimeoutMs, settings.totalTimeoutMs);
        http->get(searchAddress(settings.searchUrl, key), page.stream());
        contentType = http->contentType();
        page.close();
        platform::processMessages();
    } catch (...) {
        return result;
    }
    result.fetched = true;

    try {
        result.answer = cutAnswer(pageText(readFile(result.pagePath), contentType));
    } catch (...) {
        // An unreadable page answers nothing.
    }
    return result;
}

} // namespace tarvel::core
