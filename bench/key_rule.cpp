// The key rule by the shape of the line: the window's NormalizeNumber per line, and
// tarvel-lookup's line rule over a million lines of one shape in memory, against the generated
// table, the rows made and thrown away. A number alone takes the tool's fast path; the other
// shapes go through the whole rule.
#include "core/key/NormalizeNumber.h"
#include "core/table/PrefixIndex.h"
#include "platform/sqlite/Connection.h"
#include "tools/lookup/LookupRun.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

const std::string kDatabase = std::string(TARVEL_BUILD_DIR) + "/myid.mdb";
// One million lines per shape. This is both the size of the text fed to BM_LineRule and the item
// count it reports per iteration.
constexpr int kLines = 1000000;

// A line holding the number in the given shape, ended by a line feed.
std::string line(const char* shape, const std::string& n)
{
    // Any shape name other than the four below, "no_number" included, gives the line without a
    // number. With blank_grouped, 13800138000 becomes "138 0013 8000\n".
    const std::string s(shape);
    if (s == "alone") {
        return n + "\n";
    }
    if (s == "country_code") {
        return "+86 " + n + "\n";
    }
    if (s == "text_behind") {
        return n + " Zhang San\n";
    }
    if (s == "blank_grouped") {
        return n.substr(0, 3) + " " + n.substr(3, 4) + " " + n.substr(7) + "\n";
    }
    return "order 2023-10-15\n"; // no number
}

std::string lines(const char* shape)
{
    std::mt19937_64 random(5);
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        // The numbers run from 13000000000 to 18999999999, so they are always 11 digits. The fixed
        // seed gives every run the same numbers.
        text += line(shape, std::to_string(13000000000ULL + random() % 6000000000ULL));
    }
    return text;
}

// Cycles through 4096 prepared lines, with the trailing line feed popped off each, so the inputs
// stay small while still varying. The mask 4095 wraps the index because 4096 is a power of two.
void BM_NormalizeNumber(benchmark::State& state, const char* shape)
{
    std::vector<std::string> inputs;
    std::mt19937_64 random(3);
    for (int i = 0; i < 4096; ++i) {
        std::string l = line(shape, std::to_string(13000000000ULL + random() % 6000000000ULL));
        l.pop_back();
        inputs.push_back(std::move(l));
    }
    std::size_t next = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += core::NormalizeNumber(inputs[next]).size();
        next = (next + 1) & 4095;
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

// Counts the bytes of the rows it is handed and keeps nothing, so rows are built but never written
// out.
class Discard : public tools::lookup::RowWriter {
public:
    void writeRows(std::string_view rows) override { bytes += rows.size(); }
    std::size_t bytes = 0;
};

void BM_LineRule(benchmark::State& state, const char* shape)
{
    platform::Connection connection;
    connection.setDatabaseFile(kDatabase);
    connection.setReadOnly(true);
    core::PrefixIndex index;
    // A missing or unreadable table makes load throw, and the benchmark is then skipped instead of
    // failing.
    try {
        index.load(connection.database());
    } catch (...) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    const std::string text = lines(shape);
    std::uint64_t rows = 0;
    // The text is built once, but each iteration makes a fresh Discard and LookupRun, so the
    // counts start from zero every time.
    for (auto _ : state) {
        Discard out;
        tools::lookup::LookupRun run(index, out, {});
        std::uint64_t longLines = 0;
        run.lookupLines(text.data(), text.data() + text.size(), 4096, longLines);
        run.flushRows();
        rows = run.counts().rows;
        benchmark::DoNotOptimize(out.bytes);
    }
    // Holds the row count of the last iteration only. For no_number it shows what the rule
    // produced from lines without a number.
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK_CAPTURE(BM_NormalizeNumber, alone, "alone");
BENCHMARK_CAPTURE(BM_NormalizeNumber, country_code, "country_code");
BENCHMARK_CAPTURE(BM_NormalizeNumber, text_behind, "text_behind");
BENCHMARK_CAPTURE(BM_NormalizeNumber, blank_grouped, "blank_grouped");
BENCHMARK_CAPTURE(BM_NormalizeNumber, no_number, "no_number");
BENCHMARK_CAPTURE(BM_LineRule, alone, "alone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineRule, country_code, "country_code")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineRule, text_behind, "text_behind")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineRule, blank_grouped, "blank_grouped")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineRule, no_number, "no_number")->Unit(benchmark::kMillisecond);

// Unlike the other benchmark files, this one needs no Qt application and no environment settings,
// so the library's own main is enough.
BENCHMARK_MAIN();
