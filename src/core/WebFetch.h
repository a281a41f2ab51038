// One web lookup's fetch: the search page for a key saved to its page file and cut. Shared by
// the window's web step and the batch lookup, so both store the same answers.
#pragma once

#include <optional>
#include <string>

namespace tarvel::core {

struct PageFetch {
    enum class Outcome {
        Fetched,    // the page was saved and read back
        Failed,     // a network failure, an error status, a time-out, a page past the limit
        NoPageFile, // no page file could be made or written (the temporary folder refused, a full disk)
    };
    Outcome outcome = Outcome::Failed;
    // Fetched: the cut answer; nothing when the page holds none or cannot be read back.
    std::optional<std::string> answer;
    // Fetched: the page file in the user's private temporary folder, which the caller deletes
    // when done. Otherwise empty: a page file that was made is gone already.
    std::string pagePath;
    // Failed and NoPageFile: the reason (GBK).
    std::string reason;

    bool fetched() const { return outcome == Outcome::Fetched; }
};

// Fetches the search page for key (GBK) with webLookupSettings() into a page file of its own
// (named by pageFileName, created exclusively, so two programs never share one), lets messages
// through once the page is saved, and cuts the answer.
PageFetch fetchPage(const std::string& key);

} // namespace tarvel::core
