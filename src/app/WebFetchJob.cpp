// The turns are tickets taken on the GUI thread at dispatch and served in order; a job given
// up still takes its turn, passing it on at once, so the order never has a gap.
#include "WebFetchJob.h"

#include "platform/events/Synchronizer.h"

#include <condition_variable>
#include <mutex>

namespace tarvel::app {
namespace {

std::mutex g_turnMutex;
std::condition_variable g_turnChanged;
std::uint64_t g_nextTurn = 0;
std::uint64_t g_serving = 0;

} // namespace

std::shared_ptr<WebFetchJob> WebFetchJob::make(const std::string& key, const std::string& searchUrl)
{
    std::shared_ptr<WebFetchJob> job(new WebFetchJob());
    job->m_key = key;
    job->m_settings = core::webLookupSettings();
    job->m_address = core::searchAddress(searchUrl, key);
    std::lock_guard lock(g_turnMutex);
    job->m_turn = g_nextTurn++;
    return job;
}

WebFetchJob::Turn::Turn(const WebFetchJob& job)
    : m_turn(job.m_turn)
{
    std::unique_lock lock(g_turnMutex);
    g_turnChanged.wait(lock, [this] { return g_serving == m_turn; });
}

WebFetchJob::Turn::~Turn()
{
    {
        std::lock_guard lock(g_turnMutex);
        ++g_serving;
    }
    g_turnChanged.notify_all();
}

bool WebFetchJob::fetch()
{
    State expected = State::Waiting;
    if (platform::Synchronizer::instance().isShutDown() ||
        !m_state.compare_exchange_strong(expected, State::Fetching)) {
        m_state.store(State::Abandoned);
        return false;
    }
    m_page = core::downloadPage(m_settings, m_address, m_key, &m_cancel);
    expected = State::Fetching;
    if (!m_state.compare_exchange_strong(expected, State::Done)) {
        // Given up while the page came in: nobody will read it.
        core::removePageFile(m_page);
        return false;
    }
    return true;
}

bool WebFetchJob::abandon()
{
    State state = m_state.load();
    while (state == State::Waiting || state == State::Fetching) {
        if (m_state.compare_exchange_weak(state, State::Abandoned)) {
            m_cancel.cancel();
            return true;
        }
    }
    return false;
}

} // namespace tarvel::app
