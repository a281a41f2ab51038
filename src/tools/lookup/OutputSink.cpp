// Writing with write(2) so that a full disk or a closed pipe is seen at the call that hit it.
// The temporary file's name is kept where a signal handler can reach it without allocating.
#include "OutputSink.h"

#include "platform/files/AtomicFile.h"
#include "tools/ExitStatus.h"
#include "tools/ToolFailure.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvel::tools::lookup {
namespace {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(tarvel::tools::lookup::OutputSink)
};

// The signals that end a run from outside: Ctrl+C, kill, a closed terminal.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one temporary file a signal removes, and the page file of the web fetch under way. Each
// is filled before the handlers are installed and cleared before they are taken away, all
// with the signals blocked; the handlers stay while either is armed.
char g_temporary[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;
char g_pageFile[PATH_MAX];
volatile std::sig_atomic_t g_pageArmed = 0;
int g_armedFiles = 0;
struct sigaction g_previous[std::size(kEndingSignals)];

extern "C" void removeTemporaryAndEnd(int signal)
{
    if (g_armed != 0) {
        ::unlink(g_temporary);
    }
    if (g_pageArmed != 0) {
        ::unlink(g_pageFile);
    }
    // The signal's own default action ends the process, so the caller sees how it ended.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Blocks the ending signals while it lives.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_before;
};

// Makes the ending signals remove the armed files, for one more of them; a signal the caller
// ignores (nohup) stays ignored. Call with the signals held.
void installRemoval()
{
    if (g_armedFiles++ > 0) {
        return;
    }
    struct sigaction removal {};
    removal.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&removal.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
        if (g_previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kEndingSignals[i], &removal, nullptr);
        }
    }
}

// Puts the handlers back as they were once no file is armed. Call with the signals held.
void uninstallRemoval()
{
    if (--g_armedFiles > 0) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    }
}

// Makes the ending signals remove path. Call with the signals held.
void armRemoval(const std::string& path)
{
    if (path.size() >= sizeof g_temporary) {
        return;
    }
    std::memcpy(g_temporary, path.c_str(), path.size() + 1);
    g_armed = 1;
    installRemoval();
}

// Call with the signals held.
void disarmRemoval()
{
    if (g_armed == 0) {
        return;
    }
    g_armed = 0;
    uninstallRemoval();
}

} // namespace

OutputSink::OutputSink(const std::string& path)
{
    m_gathered = ByteBuffer(kGather);
    if (path == "-") {
        // Named in failure lines, in the desktop's language.
        m_name = Texts::tr("standard output").toStdString();
        m_fd = STDOUT_FILENO;
        return;
    }
    m_name = path;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe is written in place: it cannot be replaced by a rename.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            throw ToolFailure(tools::kExitIo, systemReason(path, errno));
        }
        m_ownsFd = true;
        return;
    }
    {
        // A signal between the creation and the handlers would leave the file behind.
        const SignalsHeld held;
        // The new file gets the old one's permissions, or the usual ones for a new file.
        platform::AtomicFile::Options options;
        options.access = platform::AtomicFile::Access::LikeReplaced;
        try {
            m_file.emplace(path, options);
        } catch (const std::system_error& error) {
            throw ToolFailure(tools::kExitIo, systemReason(path, error.code().value()));
        }
        armRemoval(m_file->temporaryName());
    }
    m_fd = m_file->fd();
}

OutputSink::~OutputSink()
{
    if (m_ownsFd && m_fd >= 0) {
        ::close(m_fd);
    }
    if (m_file) {
        const SignalsHeld held;
        m_file.reset();
        disarmRemoval();
    }
}

void OutputSink::flush()
{
    writeAll(m_gathered.data(), m_size);
    m_size = 0;
}

void OutputSink::writeRows(std::string_view rows)
{
    if (m_size + rows.size() <= kGather) {
        std::memcpy(m_gathered.data() + m_size, rows.data(), rows.size());
        m_size += rows.size();
        return;
    }
    flush();
    writeAll(rows.data(), rows.size());
}

void OutputSink::writeAll(const char* data, std::size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void OutputSink::finish()
{
    flush();
    if (m_file) {
        m_fd = -1;
        try {
            // Synced first: a file system may only report a full disk when the data reaches it.
            m_file->close();
        } catch (const std::system_error& error) {
            throw ToolFailure(tools::kExitIo, systemReason(m_name, error.code().value()));
        }
        const SignalsHeld held;
        try {
            m_file->place();
        } catch (const std::system_error& error) {
            throw ToolFailure(tools::kExitIo, systemReason(m_name, error.code().value()));
        }
        m_file.reset();
        disarmRemoval();
        return;
    }
    if (!m_ownsFd) {
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        throw ToolFailure(tools::kExitIo, systemReason(m_name, errno));
    }
}

void PageFileCleanup::hold() noexcept
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &m_before);
}

void PageFileCleanup::release() noexcept
{
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

void PageFileCleanup::made(const std::string& path) noexcept
{
    if (g_pageArmed != 0 || path.size() >= sizeof g_pageFile) {
        return;
    }
    std::memcpy(g_pageFile, path.c_str(), path.size() + 1);
    g_pageArmed = 1;
    installRemoval();
}

void PageFileCleanup::gone() noexcept
{
    if (g_pageArmed == 0) {
        return;
    }
    g_pageArmed = 0;
    uninstallRemoval();
}

} // namespace tarvel::tools::lookup
