// libcurl's easy interface behind the HTTP client. libcurl is loaded when the first client is
// made, not when the program starts: with the TLS and protocol libraries it brings, it would
// double the start-up of a tarvel-lookup run that never asks the web.
#include "Http.h"

#include "platform/text/Error.h"

#include <curl/curl.h>

#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <system_error>

namespace tarvel::platform {
namespace {

// The few functions of libcurl the client calls, taken from the loaded library.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    std::string failure; // why the library could not be loaded; empty when it was
};

template<typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// libcurl, loaded and initialised once; never unloaded.
const Curl& curl()
{
    static const Curl loaded = [] {
        Curl api;
        void* library = ::dlopen(TARVEL_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = ::dlerror();
            api.failure = std::string("Cannot load ") + TARVEL_LIBCURL_SONAME + ": " + (reason != nullptr ? reason : "");
            return api;
        }
        if (!resolve(library, "curl_global_init", api.global_init) || !resolve(library, "curl_easy_init", api.easy_init) ||
            !resolve(library, "curl_easy_cleanup", api.easy_cleanup) ||
            !resolve(library, "curl_easy_reset", api.easy_reset) ||
            !resolve(library, "curl_easy_setopt", api.easy_setopt) ||
            !resolve(library, "curl_easy_perform", api.easy_perform) ||
            !resolve(library, "curl_easy_getinfo", api.easy_getinfo) ||
            !resolve(library, "curl_easy_strerror", api.easy_strerror)) {
            api.failure = std::string(TARVEL_LIBCURL_SONAME) + " lacks a function the HTTP client needs";
            return api;
        }
        api.global_init(CURL_GLOBAL_DEFAULT);
        return api;
    }();
    return loaded;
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
    const Curl& api = curl();
    if (!api.failure.empty()) {
        throw Error(api.failure);
    }
    m_curl = api.easy_init();
    if (m_curl == nullptr) {
        throw Error("Cannot create an HTTP client");
    }
}

HttpClient::~HttpClient()
{
    curl().easy_cleanup(handle(m_curl));
}

void HttpClient::setTimeouts(long connectMs, long totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
}

void HttpClient::get(const std::string& url, std::FILE* sink)
{
    const Curl& api = curl();
    CURL* easy = handle(m_curl);
    m_contentType.clear();
    char errors[CURL_ERROR_SIZE] = {};
    api.easy_reset(easy);
    api.easy_setopt(easy, CURLOPT_URL, url.c_str());
    api.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    api.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    api.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(easy, CURLOPT_USERAGENT,
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/120.0 Safari/537.36");
    api.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    BodySink body{sink, m_bodyLimit};
    api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    api.easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    api.easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
    const CURLcode rc = api.easy_perform(easy);
    const char* type = nullptr;
    if (api.easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        m_contentType = type;
    }
    api.easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    if (body.writeError != 0) {
        throw std::system_error(body.writeError, std::generic_category());
    }
    if (body.overLimit) {
        throw Error("HTTP GET " + url + " failed: the body is longer than " + std::to_string(m_bodyLimit) + " bytes");
    }
    if (rc != CURLE_OK) {
        throw Error(std::string("HTTP GET ") + url +
                    " failed: " + (errors[0] != '\0' ? errors : api.easy_strerror(rc)));
    }
}

} // namespace tarvel::platform
