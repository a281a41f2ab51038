// The fetch goes through a page file, as the cut reads the page back from disk; the file is
// created in the user's own temporary folder, new, without following a symbolic link.
#include "WebFetch.h"

#include "WebLookup.h"

#include "platform/files/FileBytes.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFile.h"
#include "platform/net/Http.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QTime>

#include <cstring>
#include <optional>
#include <system_error>

namespace tarvel::core {
namespace {

// Names tried after the usual one when other fetches hold it: enough for many programs
// fetching the same key within one millisecond.
constexpr int kNameAttempts = 100;

// Creates the page file under the usual name when it is free, else under the first free
// numbered one; path receives the name. Throws std::system_error.
void createPageFile(std::optional<platform::PrivateFile>& page, std::string& path, const std::string& folder,
                    const std::string& key)
{
    const QTime now = QTime::currentTime();
    for (int attempt = 0;; ++attempt) {
        path = pageFileName(folder, key, now.second(), now.msec(), attempt);
        try {
            page.emplace(path, platform::PrivateFile::Existing::Fail);
            return;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::file_exists || attempt + 1 == kNameAttempts) {
                throw;
            }
        }
    }
}

// Holds the watch's signals (or whatever it holds) while it lives.
class WatchHeld {
public:
    explicit WatchHeld(PageFileWatch* watch)
        : m_watch(watch)
    {
        if (m_watch != nullptr) {
            m_watch->hold();
        }
    }
    ~WatchHeld()
    {
        if (m_watch != nullptr) {
            m_watch->release();
        }
    }
    WatchHeld(const WatchHeld&) = delete;
    WatchHeld& operator=(const WatchHeld&) = delete;

private:
    PageFileWatch* m_watch;
};

// Removes the page file at path, telling watch.
void removeFile(const std::string& path, PageFileWatch* watch)
{
    const WatchHeld held(watch);
    platform::removeFile(path);
    if (watch != nullptr) {
        watch->gone();
    }
}

// what (the system's own spelling of a path in it) and the system's reason, as GBK.
std::string systemReason(const std::string& what, const std::system_error& error)
{
    return platform::gbk::fromUtf8(what + ": " + std::strerror(error.code().value()));
}

} // namespace

PageFetch downloadPage(const WebLookupSettings& settings, const std::string& address, const std::string& key,
                       platform::HttpCancel* cancel, PageFileWatch* watch)
{
    PageFetch result;
    std::optional<platform::PrivateFile> page;
    std::string path;
    try {
        const std::string folder = QFile::encodeName(platform::userTempFolder()).toStdString();
        const WatchHeld held(watch);
        createPageFile(page, path, folder, key);
        if (watch != nullptr) {
            watch->made(path);
        }
    } catch (const platform::Error& error) {
        result.outcome = PageFetch::Outcome::NoPageFile;
        result.reason = error.what();
        return result;
    } catch (const std::system_error& error) {
        result.outcome = PageFetch::Outcome::NoPageFile;
        result.reason = systemReason("Cannot create the page file " + path, error);
        return result;
    }

    std::optional<platform::HttpClient> http;
    try {
        http.emplace();
        http->setFollowRedirects(true);
        http->setTimeouts(settings.connectTimeoutMs, settings.totalTimeoutMs);
        http->setBodyLimit(settings.pageLimitBytes);
        http->setCancel(cancel);
        http->setTrustedCertificates(settings.trustedCertificates);
        http->get(address, page->stream());
        result.contentType = http->contentType();
        page->close();
        result.outcome = PageFetch::Outcome::Fetched;
    } catch (const std::system_error& error) {
        result.outcome = PageFetch::Outcome::NoPageFile;
        result.reason = systemReason("Cannot write the page file " + path, error);
    } catch (const std::exception& error) {
        result.reason = error.what();
    } catch (...) {
        result.reason = "The page could not be fetched";
    }
    if (http) {
        result.answered = http->answered();
        if (http->cancelled()) {
            result.outcome = PageFetch::Outcome::Cancelled;
        }
    }
    if (!result.fetched()) {
        // Nothing reads a page that failed, and a hostile site must not fill the disk.
        page.reset();
        removeFile(path, watch);
        return result;
    }

    result.pagePath = path;
    return result;
}

void cutSavedPage(PageFetch& fetch)
{
    fetch.answer.reset();
    if (!fetch.fetched()) {
        return;
    }
    try {
        fetch.answer = cutAnswer(
            pageText(platform::readFileUpTo(fetch.pagePath, webLookupSettings().pageLimitBytes), fetch.contentType));
    } catch (...) {
        // An unreadable page, or one past the limit, answers nothing.
    }
}

void removePageFile(PageFetch& fetch, PageFileWatch* watch)
{
    if (!fetch.pagePath.empty()) {
        removeFile(fetch.pagePath, watch);
        fetch.pagePath.clear();
    }
}

PageFetch downloadSearchPage(const std::string& key, PageFileWatch* watch)
{
    const WebLookupSettings& settings = webLookupSettings();
    return downloadPage(settings, searchAddress(settings.searchUrl, key), key, nullptr, watch);
}

PageFetch fetchPage(const std::string& key, PageFileWatch* watch)
{
    PageFetch fetch = downloadSearchPage(key, watch);
    cutSavedPage(fetch);
    return fetch;
}

} // namespace tarvel::core
