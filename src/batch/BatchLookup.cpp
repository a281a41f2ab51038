// The row text is the export's: every field through the CSV field rule, CR LF after every
// line. Record fields are made once per record, so a row costs a copy, not a conversion.
#include "BatchLookup.h"

#include "OutputSink.h"

#include "export/CsvRules.h"
#include "lookup/NormalizeNumber.h"
#include "lookup/PrefixDatabase.h"
#include "lookup/ResultColumns.h"
#include "lookup/WebFetch.h"
#include "lookup/WebLookup.h"
#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/Query.h"

#include <cstdio>

namespace tarvel::batch {
namespace {

// Whether the CSV field rule leaves the text as it is between its quotes.
bool isPlainField(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"') {
            return false;
        }
    }
    return true;
}

// The prefix of a key as a number; the key holds at least 7 bytes.
long long keyPrefix(const std::string& key)
{
    return lookup::prefixNumber(lookup::prefixOf(key));
}

} // namespace

BatchLookup::BatchLookup(PrefixIndex& index, OutputSink& out, Options options, platform::Connection* database)
    : m_index(index)
    , m_out(out)
    , m_options(options)
    , m_database(database)
{
    m_missTail = encoded(",\"\",\"\",\"\"" + std::string(exporting::kCsvLineEnd));
}

std::string BatchLookup::encoded(std::string gbkLine) const
{
    return m_options.utf8 ? platform::gbk::toUtf8(gbkLine) : gbkLine;
}

void BatchLookup::writeHeader()
{
    m_out.write(
        encoded(exporting::csvHeaderLine(lookup::resultColumnCaptions()) + std::string(exporting::kCsvLineEnd)));
}

const std::string& BatchLookup::field(const std::string& gbk)
{
    auto found = m_fields.find(gbk);
    if (found == m_fields.end()) {
        found = m_fields.emplace(gbk, encoded(exporting::csvField(gbk))).first;
    }
    return found->second;
}

const std::string& BatchLookup::recordTail(std::uint32_t id)
{
    if (id >= m_tails.size()) {
        m_tails.resize(m_index.recordCount());
    }
    std::string& tail = m_tails[id];
    if (tail.empty()) {
        const PrefixRecord& record = m_index.record(id);
        tail += ',';
        tail += field(record.sec);
        tail += ',';
        tail += field(record.city);
        tail += ',';
        tail += field(record.type);
        tail += exporting::kCsvLineEnd;
    }
    return tail;
}

void BatchLookup::appendKeyField(const std::string& key)
{
    std::string& buffer = m_out.buffer();
    if (isPlainField(key)) {
        buffer += '"';
        buffer += key;
        buffer += '"';
    } else {
        buffer += encoded(exporting::csvField(key));
    }
}

void BatchLookup::lookupLine(std::string_view line)
{
    ++m_counts.lines;
    const std::string text =
        m_options.utf8 && !platform::gbk::isAscii(line) ? platform::gbk::fromUtf8(line) : std::string(line);
    const std::string key = lookup::NormalizeNumber(text);
    if (key.empty()) {
        ++m_counts.skipped;
        return;
    }
    lookupKey(key);
}

void BatchLookup::lookupKey(const std::string& key)
{
    ++m_counts.keys;
    const long long prefix = keyPrefix(key);
    if (prefix < 0) {
        // The table's statement rejects such a prefix: the window shows no row for it.
        ++m_counts.notNumber;
        return;
    }
    PrefixHits hits = m_index.find(static_cast<std::uint32_t>(prefix));
    if (hits.empty() && m_options.web) {
        hits = askWeb(key, static_cast<std::uint32_t>(prefix));
    }
    if (hits.empty()) {
        ++m_counts.notFound;
        ++m_counts.rows;
        appendKeyField(key);
        m_out.buffer() += m_missTail;
        m_out.flushIfFull();
        return;
    }
    for (const std::uint32_t id : hits) {
        appendKeyField(key);
        m_out.buffer() += recordTail(id);
    }
    m_counts.rows += hits.size();
    m_out.flushIfFull();
}

PrefixHits BatchLookup::askWeb(const std::string& key, std::uint32_t prefix)
{
    if (m_database == nullptr || m_webMisses.count(prefix) != 0) {
        return {};
    }
    const lookup::PageFetch fetch = lookup::fetchPage(key);
    std::remove(fetch.pagePath.c_str());
    if (!fetch.fetched || !fetch.answer) {
        m_webMisses.insert(prefix);
        return {};
    }
    try {
        // As the window stores an answer: unless the table learned the prefix meanwhile.
        platform::Query query(*m_database);
        lookup::openPrefixQuery(query, *m_database, lookup::prefixOf(key));
        if (!query.eof()) {
            for (; !query.eof(); query.next()) {
                m_index.add(prefix, {query.fieldByName("Sec"), query.fieldByName("City"), query.fieldByName("Type")});
            }
            return m_index.find(prefix);
        }
    } catch (const platform::Error&) {
        // Answered below from the page, as if the table had nothing.
    }
    const lookup::WebAnswer split = lookup::splitWebAnswer(*fetch.answer);
    try {
        lookup::insertPrefixRange(*m_database, lookup::prefixOf(key), split.sec, split.city, split.type);
        ++m_counts.learned;
    } catch (const platform::Error& error) {
        ++m_counts.notStored;
        if (m_storeFailure.empty()) {
            m_storeFailure = platform::gbk::toUtf8(error.what());
        }
    }
    // Shown even when not stored, as the window shows it.
    m_index.add(prefix, {split.sec, split.city, split.type});
    return m_index.find(prefix);
}

} // namespace tarvel::batch
