// The web lookup's rules: the search address, the page file's name, the reading of the page
// as text and the cut that takes the location out of it. All texts are GBK bytes.
#pragma once

#include "core/table/PlaceText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::core {

// Where and how the search page is fetched. The programs take the address from the user's
// settings (SearchSettings.h); tests point it at a server of their own.
struct WebLookupSettings {
    std::string searchUrl = "https://www.sogou.com/web?query=";
    // A certificate file trusted instead of the system's: for tests with a server of their own,
    // never read from a user's settings.
    std::string trustedCertificates;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // The most page bytes kept, after content decoding; a longer page is a failed fetch.
    std::size_t pageLimitBytes = 4 << 20;
    // How long storing a web answer waits for another program's write to the table.
    int storeBusyTimeoutMs = 10000;
};
WebLookupSettings& webLookupSettings();

// What the search is asked for a key: its prefix, the first seven bytes, and "0000". The
// lookup needs no more of the customer's number than the table stores, and every number of a
// prefix gets the same answer.
std::string searchTerm(const std::string& key);

// The search address for a key: the search term, percent-encoded (a term of digits is
// unchanged).
std::string searchAddress(const std::string& searchUrl, const std::string& key);

// The page file's name inside folder (which ends in '/'): the key's search term, the time's
// seconds and milliseconds ("sszzz") and ".tmp". Bytes other than ASCII letters and digits
// become '_', so the name stays inside the folder. A later attempt (when another fetch holds
// that name) adds "-" and its number before ".tmp".
std::string pageFileName(const std::string& folder, const std::string& key, int seconds, int milliseconds,
                         int attempt = 0);

// Whether the page declares itself UTF-8: by the Content-Type's charset when it names one,
// else by a meta tag's charset in the first 16 KB. One pass over each, whatever the bytes.
bool declaresUtf8(std::string_view bytes, std::string_view contentType);

// The page bytes as the cut sees them: GBK (a page declared UTF-8 by its Content-Type or its
// meta tag is converted), read as lines that end at CR, LF or CR LF, up to a zero byte, and
// joined again with CR LF after every line. A C1 control character of a UTF-8 page
// (U+0080..U+009F), which GBK lacks, becomes the control byte 0x1A (SUB) where any other
// character GBK lacks becomes '?': one byte either way, so the cut's offsets are the same,
// and such an answer fails fitsTheTable.
std::string pageText(std::string_view bytes, std::string_view contentType);

// The most GBK bytes of a province or a type taken from the web: the table's own limit, the
// one every name meets (PlaceText.h). The page's text is GBK already, so the rest of the rule
// is applied to its bytes here.
constexpr std::size_t kAnswerTextBytes = kMaxPlaceTextGbkBytes;

// Whether an answer may be shown and stored: its province (before the first "-") and its type
// (after it; the whole answer when there is none), as splitWebAnswer parts it, each hold at
// most kAnswerTextBytes bytes and no control byte (below 0x20, or 0x7F): no escape sequence
// or line break from a page reaches the table, and from there a terminal or a file.
bool fitsTheTable(std::string_view answer);

// Whether an answer says nothing: its province and its type, as splitWebAnswer parts them,
// are both empty or blanks alone (LearnedRecords.h). Stored, such an answer would answer its
// prefix with empty texts for good, and the prefix would never be asked again.
bool answersNothing(std::string_view answer);

// The location cut out of the page text; nothing when the markers are missing or too early,
// or when what stands between them fails fitsTheTable or answers nothing: such a page has no
// answer, and nothing of it is stored.
std::optional<std::string> cutAnswer(std::string_view text);

} // namespace tarvel::core
