// The fetch goes through a page file, as the cut reads the page back from disk; the file is
// created in the user's own temporary folder without following a symbolic link.
#include "WebFetch.h"

#include "WebLookup.h"

#include "platform/Error.h"
#include "platform/Http.h"
#include "platform/Messages.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTime>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace tarvel::lookup {
namespace {

// The page file, created or emptied without following a symbolic link.
class PageFile {
public:
    explicit PageFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || (m_file = ::fdopen(fd, "wb")) == nullptr) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw platform::Error("Cannot create the page file " + path);
        }
    }
    // Reached without close() only when an exception leaves early; any close error is ignored
    // here.
    ~PageFile()
    {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::FILE* get() const { return m_file; }
    // The pointer is cleared before fclose, so the destructor never closes the file again, even
    // when this throws.
    void close()
    {
        std::FILE* file = m_file;
        m_file = nullptr;
        if (file != nullptr && std::fclose(file) != 0) {
            throw platform::Error("Cannot write the page file");
        }
    }

private:
    std::FILE* m_file = nullptr;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw platform::Error("Cannot read the page file " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// pagePath is set before the fetch, so the caller has the file's name even when fetched stays
// false. The file is not removed here. answer is left empty when the page cannot be read or cut.
PageFetch fetchPage(const std::string& key)
{
    const WebLookupSettings& settings = webLookupSettings();
    const QTime now = QTime::currentTime();
    const std::string folder = QFile::encodeName(platform::userTempFolder()).toStdString();

    PageFetch result;
    result.pagePath = pageFileName(folder, key, now.second(), now.msec());
    std::string contentType;
    try {
        // Created inside the try, so a client that fails to start also counts as a failed fetch.
        // The client is destroyed at the end of the block.
        auto http = std::make_unique<platform::HttpClient>();
        PageFile page(result.pagePath);
        http->setFollowRedirects(true);
        http->setTimeouts(settings.connectTimeoutMs, settings.totalTimeoutMs);
        http->get(searchAddress(settings.searchUrl, key), page.get());
        contentType = http->contentType();
        // Flushes the page to disk before it is read back below.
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

} // namespace tarvel::lookup
