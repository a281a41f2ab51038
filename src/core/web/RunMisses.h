// What one run does with the prefixes its index lacks, the same in the window's batch and in
// tarvel-lookup --web: a prefix the web left unanswered is not asked again in the run, an
// answer the table could not store still answers its prefix until the run ends, and the run
// stops asking the web after fetches in a row without an HTTP answer (WebGiveUp).
#pragma once

#include "WebFetch.h"
#include "WebOutcome.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvel::core {

class RunMisses {
public:
    // What a key of a prefix the run's index lacks gets from the web now.
    enum class Ask {
        Fetch,      // its page is fetched (or it joins the fetch of its prefix under way)
        Unanswered, // the web left the prefix unanswered in this run: a row of empty texts
        GaveUp,     // the run gave up on the web: a row of empty texts
    };
    Ask ask(std::uint32_t prefix) const;

    // Counts a fetch that has ended towards the give-up; true when it makes the run give up.
    bool countFetch(const PageFetch& fetch) { return m_giveUp.count(fetch); }
    bool gaveUp() const { return m_giveUp.gaveUp(); }

    // The web lookup of prefix ended in outcome: the records that answer the prefix from now
    // on in this run (those stored, those another program stored, or the answer the table
    // refused, kept for the run). None when the page held no answer or never came: the prefix
    // is then not asked again in this run.
    const std::vector<PrefixTexts>& settle(std::uint32_t prefix, const WebOutcome& outcome);

    // The answer the table could not store for prefix, kept for this run; null when none.
    const std::vector<PrefixTexts>* kept(std::uint32_t prefix) const;

private:
    WebGiveUp m_giveUp;
    std::unordered_set<std::uint32_t> m_unanswered;
    std::unordered_map<std::uint32_t, std::vector<PrefixTexts>> m_kept;
};

} // namespace tarvel::core
