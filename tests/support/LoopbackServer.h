// An HTTP server on 127.0.0.1 inside the test process, on a port of its own, recording the
// requests it answers.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tarvel::testsupport {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string query; // the raw query string
    std::string body;
    std::string contentType;
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    // Starts listening; call after the handlers are set.
    void start();

    int port() const { return m_port; }
    std::string base() const; // "http://127.0.0.1:<port>"
    std::vector<SeenRequest> requests() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_requests;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

// A server on 127.0.0.1 that takes every connection and never answers: a network that hangs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string base() const; // "http://127.0.0.1:<port>"
    // Connections taken so far.
    int connections() const;

private:
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<int> m_open;
    int m_taken = 0;
};

} // namespace tarvel::testsupport
