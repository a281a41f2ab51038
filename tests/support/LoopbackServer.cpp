// cpp-httplib serving on loopback from its own thread.
#include "LoopbackServer.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel::testsupport {

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
    m_server->set_logger([this](const httplib::Request& req, const httplib::Response&) {
        std::lock_guard lock(m_mutex);
        const auto pos = req.target.find('?');
        m_requests.push_back({req.method, req.path, pos == std::string::npos ? "" : req.target.substr(pos + 1),
                              req.body, req.get_header_value("Content-Type")});
    });
}

LoopbackServer::~LoopbackServer()
{
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoopbackServer::get(const std::string& pattern, Handler handler)
{
    m_server->Get(pattern, std::move(handler));
}

void LoopbackServer::post(const std::string& pattern, Handler handler)
{
    m_server->Post(pattern, std::move(handler));
}

void LoopbackServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LoopbackServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<SeenRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int closedPort()
{
    // Bind a port, then close it: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace tarvel::testsupport
