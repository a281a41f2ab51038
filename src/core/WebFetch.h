// One web lookup's fetch: the search page for a key saved to its page file and cut. Shared by
// the window's web step and the batch lookup, so both store the same answers.
#pragma once

#include <optional>
#include <string>

namespace tarvel::core {

struct PageFetch {
    // False when the page could not be fetched or saved; the page file is left as it is.
    bool fetched = false;
    // The cut answer; nothing when the page holds none or cannot be read back.
    std::optional<std::string> answer;
    // The page file in the user's private temporary folder; the caller deletes it when done.
    std::string pagePath;
};

// Fetches the search page for key (GBK) with webLookupSettings() into a page file named by
// pageFileName, lets messages through once the page is saved, and cuts the answer.
PageFetch fetchPage(const std::string& key);

} // namespace tarvel::core
