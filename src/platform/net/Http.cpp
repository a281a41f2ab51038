// libcurl's easy interface behind the HTTP client. libcurl is loaded when the first client is
// made, not when the program starts: with the TLS and protocol libraries it brings, it would
// double the start-up of a tarvel-lookup run that never asks the web.
#include "Http.h"

#include "platform/text/Error.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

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

template <typename Function> bool resolve(void* library, const char* name, Function& function)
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
            api.failure =
                std::string("Cannot load ") + TARVEL_LIBCURL_SONAME + ": " + (reason != nullptr ? reason : "");
            return api;
        }
        if (!resolve(library, "curl_global_init", api.global_init) ||
            !resolve(library, "curl_easy_init", api.easy_init) ||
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

bool startsWithHttps(const std::string& url)
{
    static constexpr char kScheme[] = "https://";
    if (url.size() < sizeof kScheme - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

// The transfers in progress, for cancelAll(); and whether the process is ending.
std::mutex g_liveMutex;
std::set<HttpCancel*> g_live;
std::atomic<bool> g_closing{false};

// Registers a transfer's cancel while it runs.
class LiveTransfer {
public:
    explicit LiveTransfer(HttpCancel* cancel)
        : m_cancel(cancel)
    {
        std::lock_guard lock(g_liveMutex);
        g_live.insert(m_cancel);
        if (g_closing.load()) {
            m_cancel->cancel();
        }
    }
    ~LiveTransfer()
    {
        std::lock_guard lock(g_liveMutex);
        g_live.erase(m_cancel);
    }
    LiveTransfer(const LiveTransfer&) = delete;
    LiveTransfer& operator=(const LiveTransfer&) = delete;

private:
    HttpCancel* m_cancel;
};

} // namespace

// libcurl's socket callbacks: every socket of a transfer is known to its cancel while it is
// open, so cancel() can shut it down and wake the transfer at once.
struct HttpClient::SocketHooks {
    static curl_socket_t open(void* context, curlsocktype, struct curl_sockaddr* address)
    {
        auto* cancel = static_cast<HttpCancel*>(context);
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) {
            return CURL_SOCKET_BAD;
        }
        if (!cancel->adopt(fd)) {
            ::close(fd);
            return CURL_SOCKET_BAD;
        }
        return fd;
    }
    static int close(void* context, curl_socket_t fd)
    {
        if (context != nullptr) {
            static_cast<HttpCancel*>(context)->release(fd);
        }
        return ::close(fd);
    }
    // Called about once a second when nothing moves, more often when it does; a non-zero
    // result ends the transfer.
    static int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<HttpCancel*>(context)->cancelled() ? 1 : 0;
    }
};

void HttpCancel::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    for (const int fd : m_sockets) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

bool HttpCancel::adopt(int socket)
{
    std::lock_guard lock(m_mutex);
    if (cancelled()) {
        return false;
    }
    m_sockets.push_back(socket);
    return true;
}

void HttpCancel::release(int socket)
{
    // Under the lock, so cancel() never shuts down a number the system has handed on.
    std::lock_guard lock(m_mutex);
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
}

void HttpClient::cancelAll()
{
    std::lock_guard lock(g_liveMutex);
    g_closing.store(true);
    for (HttpCancel* cancel : g_live) {
        cancel->cancel();
    }
}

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
    m_answered = false;
    m_wasCancelled = false;
    HttpCancel ownCancel;
    HttpCancel* cancel = m_cancel != nullptr ? m_cancel : &ownCancel;
    const LiveTransfer live(cancel);
    char errors[CURL_ERROR_SIZE] = {};
    api.easy_reset(easy);
    api.easy_setopt(easy, CURLOPT_URL, url.c_str());
    api.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    api.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // An answer asked for over TLS must not come back in the clear, where anyone on the way
    // could rewrite what is stored for good.
    const bool secure = startsWithHttps(url);
    api.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    if (!m_trustedCertificates.empty()) {
        api.easy_setopt(easy, CURLOPT_CAINFO, m_trustedCertificates.c_str());
    }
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
    api.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &SocketHooks::open);
    api.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, cancel);
    api.easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &SocketHooks::close);
    api.easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, cancel);
    api.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &SocketHooks::progress);
    api.easy_setopt(easy, CURLOPT_XFERINFODATA, cancel);
    api.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // libcurl gives a kept connection the close hook's data of the transfer that opened it;
    // closed at the end of its own transfer, no socket outlives the cancel it was given to.
    api.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    const CURLcode rc = cancel->cancelled() ? CURLE_ABORTED_BY_CALLBACK : api.easy_perform(easy);
    const char* type = nullptr;
    if (api.easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        m_contentType = type;
    }
    long status = 0;
    m_answered = api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0;
    m_wasCancelled = cancel->cancelled();
    api.easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    api.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    api.easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
    api.easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
    if (m_wasCancelled) {
        throw Error("HTTP GET " + url + " was cancelled");
    }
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
