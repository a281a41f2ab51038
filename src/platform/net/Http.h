// A blocking HTTP client over libcurl: GET written byte for byte into a file, redirects
// followed, an error status, a time-out or a body past its limit raised as a failure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace tarvel::platform {

// Ends a transfer from another thread. The transfer's sockets are shut down at once, so a
// server that never answers cannot hold it; one still resolving its host name ends at
// libcurl's next progress call, within about a second.
class HttpCancel {
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    friend class HttpClient;
    // False, with the socket left alone, when the transfer is cancelled already.
    bool adopt(int socket);
    void release(int socket);

    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setFollowRedirects(bool follow) { m_followRedirects = follow; }
    void setTimeouts(long connectMs, long totalMs);
    // The most body bytes written to the sink, after content decoding; the transfer stops as
    // soon as the body would pass it.
    void setBodyLimit(std::size_t bytes) { m_bodyLimit = bytes; }
    // A file of certificates trusted instead of the system's; empty for the system's.
    void setTrustedCertificates(const std::string& file) { m_trustedCertificates = file; }
    // What may end the next transfers from another thread; nothing by default. The cancel
    // must outlive every get() made while it is set.
    void setCancel(HttpCancel* cancel) { m_cancel = cancel; }

    // GETs url and writes the body into sink. Redirects from an https address lead only to
    // https addresses; certificates are checked. Throws Error on a network failure, an HTTP
    // error status, too many redirects, a time-out or a body longer than the limit (the sink
    // then holds at most the limit); std::system_error when the sink refuses a write.
    void get(const std::string& url, std::FILE* sink);

    // The Content-Type of the last response (empty when it had none).
    const std::string& contentType() const { return m_contentType; }
    // Whether the last get() had any HTTP answer, an error status included: false when the
    // host was not found, the connection was refused, TLS failed or nothing came in time.
    bool answered() const { return m_answered; }
    // Whether the last get() ended because it was cancelled.
    bool cancelled() const { return m_wasCancelled; }

    // Ends every transfer in progress and fails every later one at once: the process is
    // ending and waits for no server.
    static void cancelAll();

    static constexpr long kMaxRedirects = 15;

private:
    struct SocketHooks;

    void* m_curl;
    bool m_followRedirects = false;
    long m_connectTimeoutMs = 10000;
    long m_totalTimeoutMs = 30000;
    std::size_t m_bodyLimit = std::numeric_limits<std::size_t>::max();
    std::string m_contentType;
    std::string m_trustedCertificates;
    HttpCancel* m_cancel = nullptr;
    bool m_answered = false;
    bool m_wasCancelled = false;
};

} // namespace tarvel::platform
