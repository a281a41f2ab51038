// libcurl's easy interface behind the HTTP client.
#include "Http.h"

#include "platform/text/Error.h"

#include <curl/curl.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace tarvel::platform {
namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the write callback puts the body, and why it stopped the transfer, if it did.
struct BodySink {
    std::FILE* file;
    std::size_t limit;
    std::size_t written = 0;
    bool overLimit = false;
    int writeError = 0;
};

// A short count stops the transfer (CURLE_WRITE_ERROR); nothing past the limit is written.
size_t writeToFile(char* data, size_t size, size_t count, void* context)
{
    auto* sink = static_cast<BodySink*>(context);
    const std::size_t bytes = size * count;
    if (bytes > sink->limit - sink->written) {
        sink->overLimit = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
        sink->writeError = errno != 0 ? errno : EIO;
        return 0;
    }
    sink->written += bytes;
    return bytes;
}

CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

} // namespace

HttpClient::HttpClient()
{
    globalInit();
    m_curl = curl_easy_init();
    if (m_curl == nullptr) {
        throw Error("Cannot create an HTTP client");
    }
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(handle(m_curl));
}

void HttpClient::setTimeouts(long connectMs, long totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
}

void HttpClient::get(const std::string& url, std::FILE* sink)
{
    CURL* curl = handle(m_curl);
    m_contentType.clear();
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/120.0 Safari/537.36");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    BodySink body{sink, m_bodyLimit};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    const CURLcode rc = curl_easy_perform(curl);
    const char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        m_contentType = type;
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    if (body.writeError != 0) {
        throw std::system_error(body.writeError, std::generic_category());
    }
    if (body.overLimit) {
        throw Error("HTTP GET " + url + " failed: the body is longer than " + std::to_string(m_bodyLimit) + " bytes");
    }
    if (rc != CURLE_OK) {
        throw Error(std::string("HTTP GET ") + url +
                    " failed: " + (errors[0] != '\0' ? errors : curl_easy_strerror(rc)));
    }
}

} // namespace tarvel::platform
