// cpp-httplib serving on loopback from its own thread.
#include "LoopbackServer.h"

#include <httplib.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel::testsupport {

// The server object exists from construction on, so tests can add handlers with get() and post()
// before start(). The two recording hooks are installed here, ahead of any route.
LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
    // Both hooks share this lambda. The lock is needed because the server thread appends while the
    // test thread reads through requests(). The query is the raw target after the first '?':
    // "/q?n=1&x=2" gives "n=1&x=2", and a target without '?' gives "".
    const auto record = [this](const httplib::Request& req) {
        std::lock_guard lock(m_mutex);
        const auto pos = req.target.find('?');
        m_requests.push_back({req.method, req.path, pos == std::string::npos ? "" : req.target.substr(pos + 1),
                              req.body, req.get_header_value("Content-Type")});
    };
    // A GET is recorded as it arrives, so a client that gave up or went on before the answer
    // was written is counted all the same; a request with a body once the body is read.
    m_server->set_pre_routing_handler([record](const httplib::Request& req, httplib::Response&) {
        if (req.method == "GET") {
            record(req);
        }
        // Unhandled lets routing go on to the handler registered with get() or post(); this hook
        // only records.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_logger([record](const httplib::Request& req, const httplib::Response&) {
        // Only non-GET requests are recorded here, so a GET already recorded before routing is not
        // counted twice.
        if (req.method != "GET") {
            record(req);
        }
    });
}

LoopbackServer::~LoopbackServer()
{
    // stop() makes listen_after_bind return on the server thread, so the join below can end. If
    // start() was never called, there is no thread to join.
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
    // The loop waits until the thread is really listening, so a client started right after start()
    // does not race the listener.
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
    // A copy is taken under the lock, so the caller can inspect it while the server keeps
    // appending.
    return m_requests;
}

int closedPort()
{
    // Bind a port, then close it: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads back which one it gave.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

SilentServer::SilentServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_listen, 64);
    // If the pipe cannot be made, both ends are -1, and the destructor then skips the wake-up
    // write.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
    m_thread = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // The thread ends on a poll error or once the wake pipe is readable, even if a
            // connection is also pending.
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                return;
            }
            // Accepted sockets are never read or written, so a client sees an open connection that
            // never answers. They are closed only in the destructor.
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(m_mutex);
                m_open.push_back(fd);
                ++m_taken;
            }
        }
    });
}

SilentServer::~SilentServer()
{
    if (m_wake[1] >= 0) {
        const char stop = 'x';
        (void)!::write(m_wake[1], &stop, 1);
    }
    // The thread must have ended before m_open is walked without the lock.
    m_thread.join();
    for (const int fd : m_open) {
        ::close(fd);
    }
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string SilentServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

int SilentServer::connections() const
{
    // The accept thread updates the count, so it is read under the lock.
    std::lock_guard lock(m_mutex);
    return m_taken;
}

} // namespace tarvel::testsupport
