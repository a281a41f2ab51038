// The HTML escaping of the forum's table and post page.
#include "HtmlEscape.h"

namespace tarvel::forum {

std::string escapeHtml(std::string_view text, HtmlQuotes quotes)
{
    const bool escapeQuotes = quotes == HtmlQuotes::Escape;
    std::string out;
    // The result is never shorter than text, so this saves regrowth when text has nothing to
    // escape.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            // With Keep, "it's" passes unchanged; with Escape it becomes "it&#39;s", so it cannot
            // close a quoted attribute value.
            out += escapeQuotes ? "&#39;" : "'";
            break;
        case '"':
            out += escapeQuotes ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace tarvel::forum
