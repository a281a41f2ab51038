// One web lookup's fetch: the search page for a key saved to its page file (no table, no
// window: any thread may fetch), and its cut. Shared by the window's web step and the batch
// lookup, so both store the same answers; WebOutcome.h cuts and stores a fetched page.
#pragma once

#include "WebLookup.h"

#include <optional>
#include <string>

namespace tarvel::platform {
class HttpCancel;
}

namespace tarvel::core {

struct PageFetch {
    enum class Outcome {
        Fetched,    // the page was saved
        Failed,     // a network failure, an error status, a time-out, a page past the limit
        NoPageFile, // no page file could be made or written (the temporary folder refused, a full disk)
        Cancelled,  // ended from another thread before the page was saved
    };
    Outcome outcome = Outcome::Failed;
    // Whether the server gave any HTTP answer, an error status included. A run stops asking
    // the web after a few failures in a row without one: the network is gone.
    bool answered = false;
    // Fetched and cut: the answer; nothing when the page holds none or cannot be read back.
    std::optional<std::string> answer;
    // Fetched: the page file in the user's private temporary folder, which the caller deletes
    // when done. Otherwise empty: a page file that was made is gone already.
    std::string pagePath;
    // Fetched: the page's Content-Type, which may name its charset.
    std::string contentType;
    // Failed and NoPageFile: the reason (GBK).
    std::string reason;

    bool fetched() const { return outcome == Outcome::Fetched; }
};

// Fetched pages in a row that had no HTTP answer after which a run stops asking the web.
constexpr int kUnansweredFetchesToGiveUp = 3;

// Counts a run's fetches that had no HTTP answer in a row; any answer starts it again.
class WebGiveUp {
public:
    // Returns true when this fetch makes the run give up.
    bool count(const PageFetch& fetch)
    {
        // A page file that could not be made says nothing of the network.
        if (m_gaveUp || fetch.outcome == PageFetch::Outcome::Cancelled ||
            fetch.outcome == PageFetch::Outcome::NoPageFile) {
            return false;
        }
        m_inRow = fetch.answered || fetch.fetched() ? 0 : m_inRow + 1;
        m_gaveUp = m_inRow >= kUnansweredFetchesToGiveUp;
        return m_gaveUp;
    }
    bool gaveUp() const { return m_gaveUp; }

private:
    int m_inRow = 0;
    bool m_gaveUp = false;
};

// Told of the page file while it exists, for a program that removes it when a signal ends
// it. hold() comes before the file is made or removed and release() after the word of it
// (made or gone), so that whatever acts on that word (a signal handler) never runs between
// the file and the word. Called on the fetching thread; none of them may throw.
class PageFileWatch {
public:
    virtual ~PageFileWatch() = default;
    virtual void hold() noexcept = 0;
    virtual void release() noexcept = 0;
    // The page file now exists under path (the system's own spelling).
    virtual void made(const std::string& path) noexcept = 0;
    // The page file made last is removed.
    virtual void gone() noexcept = 0;
};

// Saves the page at address into a page file of its own, named by pageFileName after key
// (created exclusively, so two programs never share one), with the time-outs and page limit
// of settings. Nothing is cut and no messages are let through: it may run on any thread, and
// cancel (when given) ends it from another one, leaving no page file. watch (when given) is
// told of the page file; a fetched page's file is the caller's to remove (removePageFile).
PageFetch downloadPage(const WebLookupSettings& settings, const std::string& address, const std::string& key,
                       platform::HttpCancel* cancel = nullptr, PageFileWatch* watch = nullptr);

// Reads a fetched page back and cuts its answer into fetch.answer.
void cutSavedPage(PageFetch& fetch);

// Removes a fetched page's file, telling watch (when given), and clears fetch.pagePath.
void removePageFile(PageFetch& fetch, PageFileWatch* watch = nullptr);

// The search page for key (GBK) saved with webLookupSettings(), not cut: the first half of a
// web lookup, whose second is cutAndStore (WebOutcome.h).
PageFetch downloadSearchPage(const std::string& key, PageFileWatch* watch = nullptr);

// The search page for key (GBK) fetched with webLookupSettings() and cut.
PageFetch fetchPage(const std::string& key, PageFileWatch* watch = nullptr);

} // namespace tarvel::core
