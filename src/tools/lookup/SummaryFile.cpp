// The counts are core's rule over the places' texts, each place counted once with its rows.
#include "SummaryFile.h"

#include "OutputSink.h"

#include "core/stats/RowCounts.h"
#include "core/stats/SummaryCsv.h"
#include "platform/text/Gbk.h"

namespace tarvel::tools::lookup {

// Each place with rows is counted once, by its texts and its row total. The misses are then added
// under three empty texts. The CSV comes out in GBK and is converted only when utf8 is set.
std::string summaryBytes(const core::PrefixIndex& index, const std::vector<std::uint64_t>& placeRows,
                         std::uint64_t missRows, bool utf8)
{
    core::RowCounter counter;
    for (std::size_t place = 0; place < placeRows.size(); ++place) {
        // Places with no rows are skipped before their texts are looked up.
        if (placeRows[place] > 0) {
            const core::PlaceTexts texts = index.place(static_cast<std::uint32_t>(place));
            counter.add(texts.sec, texts.city, texts.type, placeRows[place]);
        }
    }
    counter.add({}, {}, {}, missRows);
    const std::string csv = core::summaryCsv(counter.counts());
    return utf8 ? platform::gbk::toUtf8(csv) : csv;
}

void writeSummary(const std::string& path, std::string_view bytes)
{
    // If writeRows or finish throws, the sink is destroyed without being put in place, and the
    // target is left as it was.
    OutputSink sink(path);
    sink.writeRows(bytes);
    sink.finish();
}

} // namespace tarvel::tools::lookup
