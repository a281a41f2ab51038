// A blocking HTTP client over libcurl: GET written byte for byte into a file, redirects
// followed, an error status or a time-out raised as a failure.
#pragma once

#include <cstdio>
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

    // GETs url and writes the body into sink. Throws Error on a network failure, an HTTP
    // error status, too many redirects or a time-out.
    void get(const std::string& url, std::FILE* sink);

    // The Content-Type of the last response (empty when it had none).
    const std::string& contentType() const { return m_contentType; }

    static constexpr long kMaxRedirects = 15;

private:
    void* m_curl;
    bool m_followRedirects = false;
    long m_connectTimeoutMs = 10000;
    long m_totalTimeoutMs = 30000;
    std::string m_contentType;
};

} // namespace tarvel::platform
