// The cut and the store of a fetched page, one outcome for both programs.
#include "WebOutcome.h"

#include "core/table/TableConnection.h"

#include "platform/text/Error.h"

namespace tarvel::core {

WebOutcome unstoredAnswer(const std::string& answer, const std::string& reason)
{
    WebOutcome outcome;
    outcome.kind = WebOutcome::Kind::Refused;
    outcome.rows.push_back(splitWebAnswer(answer));
    outcome.reason = reason;
    return outcome;
}

WebOutcome storeAnswer(TableConnection& table, const std::string& key, const std::string& answer, int busyTimeoutMs)
{
    StoredAnswer stored;
    try {
        stored = storeWebAnswer(table.connection(), key, answer, busyTimeoutMs);
    } catch (const platform::Error& error) {
        // The table could not be asked again: the page's answer is shown, and not stored.
        return unstoredAnswer(answer, error.what());
    }
    WebOutcome outcome;
    switch (stored.outcome) {
    case StoredAnswer::Outcome::AlreadyKnown:
        // Another program stored the prefix meanwhile: its records answer the key.
        outcome.kind = WebOutcome::Kind::AlreadyKnown;
        outcome.rows = std::move(stored.known);
        return outcome;
    case StoredAnswer::Outcome::Stored:
        outcome.kind = WebOutcome::Kind::Stored;
        break;
    case StoredAnswer::Outcome::Refused:
        outcome.kind = WebOutcome::Kind::Refused;
        outcome.reason = std::move(stored.reason);
        break;
    }
    // Shown even when not stored.
    outcome.rows.push_back(std::move(stored.answer));
    return outcome;
}

WebOutcome cutAndStore(PageFetch& page, TableConnection& table, const std::string& key, int busyTimeoutMs,
                       PageFileWatch* watch)
{
    WebOutcome outcome;
    switch (page.outcome) {
    case PageFetch::Outcome::NoPageFile:
        // The temporary folder refused the page file, or a full disk: this key's fetch failed.
        outcome.kind = WebOutcome::Kind::NoPageFile;
        outcome.reason = page.reason;
        return outcome;
    case PageFetch::Outcome::Failed:
    case PageFetch::Outcome::Cancelled:
        outcome.kind = WebOutcome::Kind::Failed;
        outcome.reason = page.reason;
        return outcome;
    case PageFetch::Outcome::Fetched:
        break;
    }
    cutSavedPage(page);
    removePageFile(page, watch);
    if (!page.answer) {
        outcome.kind = WebOutcome::Kind::NoAnswer;
        return outcome;
    }
    return storeAnswer(table, key, *page.answer, busyTimeoutMs);
}

} // namespace tarvel::core
