// One batch run's lookups: every input line made a key as the window's input list does, each
// key answered from the index (and, when asked, the web), the rows written as the export's
// CSV lines in input order.
#pragma once

#include "ByteBuffer.h"

#include "core/table/PrefixIndex.h"
#include "core/web/RunMisses.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvel::core {
class TableConnection;
}

namespace tarvel::tools::lookup {

using core::PrefixHits;
using core::PrefixIndex;

struct LookupCounts {
    std::uint64_t lines = 0;        // lines (or extracted numbers) read
    std::uint64_t skipped = 0;      // lines that give no key
    std::uint64_t keys = 0;         // keys looked up
    std::uint64_t rows = 0;         // rows written
    std::uint64_t notFound = 0;     // keys written with empty texts
    std::uint64_t notNumber = 0;    // keys whose prefix is not a number: no row
    std::uint64_t learned = 0;      // prefixes answered by the web and stored
    std::uint64_t notStored = 0;    // web answers the database refused to store
    std::uint64_t noAnswer = 0;     // web pages fetched that held no answer
    std::uint64_t webFailed = 0;    // web pages that could not be fetched
    std::uint64_t webAbandoned = 0; // misses not asked once the run gave up on the web

    LookupCounts& operator+=(const LookupCounts& other);
};

// Where a run's rows go: called with the rows made so far whenever enough have gathered, and
// when the caller asks.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    // Writes rows. Throws ToolFailure (I/O).
    virtual void writeRows(std::string_view rows) = 0;
};

class LookupRun {
public:
    struct Options {
        bool utf8 = false;        // input lines and output rows in UTF-8 instead of GBK
        bool web = false;         // misses are fetched from the search page and stored
        bool countPlaces = false; // rows are counted by place, for the summary file
        // Rows gathered before they go to the writer. A thread of a parallel run writes only
        // in its turn, so it gathers a whole chunk's rows; the bound stays for a line with
        // very many records.
        std::size_t flushAt = std::size_t{128} * 1024;
    };

    // database is needed only with web; it stays open for the stores. Several runs may share
    // one index when none of them asks the web.
    LookupRun(PrefixIndex& index, RowWriter& out, Options options, core::TableConnection* database = nullptr);

    // The header line: the result columns' captions.
    void writeHeader();
    // One input line (GBK, or UTF-8 with utf8).
    void lookupLine(std::string_view line);
    // Every line of [begin, end), whole lines ended as InputFiles cuts them; a line longer
    // than longest is counted in longLines instead.
    void lookupLines(const char* begin, const char* end, std::size_t longest, std::uint64_t& longLines);
    // The size of the buffer a run with options makes its rows in.
    static std::size_t rowsCapacity(const Options& options) { return options.flushAt + std::size_t{64} * 1024; }
    // Takes the rows made so far (size bytes of buffer), leaving buffer to make the next ones
    // in: one of at least rowsCapacity(), or none until the next exchange.
    void exchangeRows(ByteBuffer& buffer, std::size_t& size)
    {
        std::swap(m_rows, buffer);
        size = m_size;
        m_size = 0;
        m_capacity = m_rows.capacity();
    }
    // Hands the rows made so far to the writer.
    void flushRows();

    const LookupCounts& counts() const { return m_counts; }
    // With countPlaces, the rows written by the index's place id (a place of no row may be
    // missing at the end); the rows of misses are counts().notFound.
    const std::vector<std::uint64_t>& placeRows() const { return m_placeRows; }
    // The first reason a web answer could not be stored, for the closing message.
    const std::string& storeFailure() const { return m_storeFailure; }
    // Whether the run stopped asking the web after fetches in a row had no answer.
    bool webGaveUp() const { return m_misses.gaveUp(); }
    // The first reason a web page could not be fetched, for the closing message.
    const std::string& fetchFailure() const { return m_fetchFailure; }

private:
    // A line of exactly 11 digits from "1", the usual one, when its prefix has one record:
    // its key is the line itself, plain. False, with nothing done, otherwise.
    bool lookupNumber(const char* number);
    // A line whose text must be converted first (UTF-8 with non-ASCII bytes).
    void lookupConvertedLine(std::string_view line);
    // One key: key bytes, then zeros up to padded bytes in all (the key made of the line);
    // plain when the field rule leaves it as it is.
    void lookupKey(std::string_view key, std::size_t padded, bool plain);
    // The record's fields after the key, with the line end, in the output's encoding; made
    // once per place.
    std::string_view placeTail(std::uint32_t place)
    {
        if (place < m_tails.size() && !m_tails[place].empty()) {
            return m_tails[place];
        }
        return makePlaceTail(place);
    }
    std::string_view makePlaceTail(std::uint32_t place);
    // A text as a CSV field in the output's encoding; each distinct text is made once.
    const std::string& field(std::string_view gbk);
    // The bytes of a finished GBK line in the output's encoding.
    std::string encoded(const std::string& gbkLine) const;
    // The key's field in the output's encoding, written into the rows.
    void appendKeyField(std::string_view key, std::size_t padded, bool plain);
    // Asks the web for a key whose prefix has no record; the records it leaves for the prefix.
    // A page file that cannot be made fails the key's fetch as a network failure does.
    PrefixHits askWeb(const std::string& key, std::uint32_t prefix);

    void countPlace(std::uint32_t place)
    {
        if (place >= m_placeRows.size()) {
            m_placeRows.resize(m_index.placeCount());
        }
        ++m_placeRows[place];
    }

    void append(const char* bytes, std::size_t size)
    {
        if (m_size + size > m_capacity) {
            grow(size);
        }
        std::memcpy(m_rows.data() + m_size, bytes, size);
        m_size += size;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void grow(std::size_t more);

    PrefixIndex& m_index;
    RowWriter& m_out;
    Options m_options;
    core::TableConnection* m_database;
    LookupCounts m_counts;
    // The rows not yet written; grows only for one line with very many records.
    ByteBuffer m_rows;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::vector<std::string_view> m_tails; // by place id, into m_tailTexts; empty until made
    std::vector<std::uint64_t> m_placeRows;
    std::deque<std::string> m_tailTexts;
    std::unordered_map<std::string, std::string> m_fields;
    std::string m_missTail;
    // The key of the last line written in groups, kept for its buffer.
    std::string m_groupedKey;
    core::RunMisses m_misses;
    std::string m_storeFailure;
    std::string m_fetchFailure;
};

} // namespace tarvel::tools::lookup
