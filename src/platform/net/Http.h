// A blocking HTTP client over libcurl: GET written byte for byte into a file, redirects
// followed, an error status, a time-out or a body past its limit raised as a failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

namespace tarvel::platform {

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

    // GETs url and writes the body into sink. Throws Error on a network failure, an HTTP
    // error status, too many redirects, a time-out or a body longer than the limit (the sink
    // then holds at most the limit); std::system_error when the sink refuses a write.
    void get(const std::string& url, std::FILE* sink);

    // The Content-Type of the last response (empty when it had none).
    const std::string& contentType() const { return m_contentType; }

    static constexpr long kMaxRedirects = 15;

private:
    void* m_curl;
    bool m_followRedirects = false;
    long m_connectTimeoutMs = 10000;
    long m_totalTimeoutMs = 30000;
    std::size_t m_bodyLimit = std::numeric_limits<std::size_t>::max();
    std::string m_contentType;
};

} // namespace tarvel::platform
