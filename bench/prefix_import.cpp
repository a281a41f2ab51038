// Importing a 500,000-prefix phone.dat into a copy of the generated prefix database: the
// whole import (parse, names, merge, one transaction) and the parse alone.
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/PrefixImport.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kGenerated = fs::path(TARVEL_BUILD_DIR) / "myid.mdb";

void appendLe32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string withoutEnd(std::string text, const std::string& end)
{
    if (text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) {
        text.resize(text.size() - end.size());
    }
    return text;
}

// The generated table's places as public files write them ("山东|济南"), so the import's
// naming rule does its real work.
std::vector<std::string> publicPlaces()
{
    std::set<std::pair<std::string, std::string>> places;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(kGenerated.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "select distinct Sec, City from TMobile", -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                places.emplace(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
            }
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    std::vector<std::string> out;
    for (const auto& [sec, city] : places) {
        out.push_back(withoutEnd(withoutEnd(sec, "省"), "市") + "|" + withoutEnd(city, "市"));
    }
    if (out.empty()) {
        out.push_back("山东|济南");
    }
    return out;
}

// About 500,000 prefixes from 1300000 on, in runs of one place and type (1 to 60 prefixes
// long) with short gaps, as the public data sets are laid out.
std::string makePhoneDat(std::size_t wanted)
{
    const std::vector<std::string> places = publicPlaces();
    std::string records;
    std::vector<std::uint32_t> offsets;
    for (const std::string& place : places) {
        offsets.push_back(static_cast<std::uint32_t>(8 + records.size()));
        records += place + "|100000|0100";
        records += '\0';
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> anyPlace(0, places.size() - 1);
    std::uniform_int_distribution<int> runLength(1, 60);
    std::uniform_int_distribution<int> gap(0, 24);
    std::uniform_int_distribution<int> anyType(1, 8);
    std::string index;
    std::uint32_t prefix = 1300000;
    std::size_t count = 0;
    while (count < wanted && prefix <= 1999999) {
        const std::uint32_t offset = offsets[anyPlace(random)];
        const auto type = static_cast<char>(anyType(random) <= 6 ? 1 + count % 3 : anyType(random));
        for (int i = runLength(random); i > 0 && count < wanted && prefix <= 1999999; --i, ++prefix, ++count) {
            appendLe32(index, prefix);
            appendLe32(index, offset);
            index += type;
        }
        prefix += static_cast<std::uint32_t>(gap(random));
    }
    std::string dat = "2302";
    appendLe32(dat, static_cast<std::uint32_t>(8 + records.size()));
    return dat + records + index;
}

const std::string& phoneDat()
{
    static const std::string dat = makePhoneDat(500000);
    return dat;
}

void ImportIntoGeneratedDatabase(benchmark::State& state)
{
    if (!fs::exists(kGenerated)) {
        state.SkipWithError("the generated myid.mdb is missing");
        return;
    }
    const fs::path copy = fs::temp_directory_path() / ("tarvel-bench-import-" + std::to_string(getpid()) + ".mdb");
    const std::string& dat = phoneDat();
    tarvel::tools::prefixes::MergeCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(kGenerated, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        counts =
            tarvel::tools::prefixes::mergeIntoDatabase(tarvel::tools::prefixes::parsePrefixFile("phone.dat", dat), copy.string());
    }
    fs::remove(copy);
    state.counters["prefixes"] = static_cast<double>(counts.added + counts.changed + counts.unchanged);
    state.counters["ranges_after"] = static_cast<double>(counts.rangesAfter);
}
BENCHMARK(ImportIntoGeneratedDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ParsePhoneDat(benchmark::State& state)
{
    const std::string& dat = phoneDat();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvel::tools::prefixes::parsePhoneDat(dat).entries.size());
    }
}
BENCHMARK(ParsePhoneDat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
