// What became of a web lookup once its page is in: the page cut, its answer offered to the
// table, and the outcome the window and tarvel-lookup --web apply, each in its own way (rows
// in the list, rows in the output and counts). The fetch itself is WebFetch.h: the window
// fetches off its thread and cuts and stores on it.
#pragma once

#include "WebFetch.h"
#include "core/table/PrefixStatements.h"

#include <string>
#include <vector>

namespace tarvel::core {

class TableConnection;

struct WebOutcome {
    enum class Kind {
        Stored,       // the table lacked the prefix: the answer is stored as its one-prefix range
        AlreadyKnown, // the table holds the prefix by now (another answer, another program): its
                      // records answer the key, nothing is stored
        Refused,      // the table refused the answer, or could not be asked again: it is shown, not stored
        NoAnswer,     // the page holds no answer the table may take
        Failed,       // the page could not be fetched (network, error status, time-out, limit)
        NoPageFile,   // no page file could be made or written
    };
    Kind kind = Kind::Failed;
    // The texts that answer the key, in order: Stored and Refused the answer (one row),
    // AlreadyKnown the records found. Empty otherwise: the key's row has empty texts.
    std::vector<PrefixTexts> rows;
    // Refused, Failed and NoPageFile: the reason (GBK).
    std::string reason;
};

// An answer shown and not stored: Refused, with reason.
WebOutcome unstoredAnswer(const std::string& answer, const std::string& reason);

// Offers the answer for key to the table (storeWebAnswer, waiting busyTimeoutMs or the
// settings' wait for another program's write): Stored, AlreadyKnown or Refused. A table that
// cannot be asked again (platform::Error) makes it Refused; nothing else is caught.
WebOutcome storeAnswer(TableConnection& table, const std::string& key, const std::string& answer,
                       int busyTimeoutMs = -1);

// The second half of a web lookup, after downloadPage: a page not fetched is Failed or
// NoPageFile; a fetched one is cut (into page.answer) and its file removed, telling watch; a
// page without an answer is NoAnswer, and an answer goes to storeAnswer. Lets no messages
// through.
WebOutcome cutAndStore(PageFetch& page, TableConnection& table, const std::string& key, int busyTimeoutMs = -1,
                       PageFileWatch* watch = nullptr);

} // namespace tarvel::core
