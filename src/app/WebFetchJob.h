// One web lookup's fetch, shared by the window, which makes and answers it on the GUI thread,
// and the query worker that fetches it on its own thread so the window never waits on the
// network. Fetches take turns in the order the window dispatched them: never two at once.
#pragma once

#include "core/web/WebFetch.h"
#include "core/web/WebLookup.h"
#include "platform/net/Http.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvel::app {

class WebFetchJob {
public:
    enum class State { Waiting, Fetching, Done, Abandoned };

    // On the GUI thread: the fetch for key from the search at searchUrl, its limits taken from
    // the settings now, and the next turn.
    static std::shared_ptr<WebFetchJob> make(const std::string& key, const std::string& searchUrl);

    const std::string& key() const { return m_key; }

    // On the worker's thread, in its turn: fetches the page unless the job was abandoned or
    // the program is closing. True when the page (or the failure) is in and the GUI thread
    // is to answer it; false when the job was abandoned, and then no page file is left.
    bool fetch();
    // The fetch's result; read on the GUI thread once fetch() has returned true.
    core::PageFetch& page() { return m_page; }

    // On the GUI thread: gives the job up unless its page is in already. True when it was
    // waiting or fetching: it will never be answered, and its keys are the caller's again.
    bool abandon();
    State state() const { return m_state.load(); }

    // Waits until it is this job's turn to fetch; the turn passes on when the object goes.
    class Turn {
    public:
        explicit Turn(const WebFetchJob& job);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        std::uint64_t m_turn;
    };

private:
    WebFetchJob() = default;

    std::string m_key;
    std::string m_address;
    core::WebLookupSettings m_settings;
    std::uint64_t m_turn = 0;
    core::PageFetch m_page;
    platform::HttpCancel m_cancel;
    std::atomic<State> m_state{State::Waiting};
};

} // namespace tarvel::app
