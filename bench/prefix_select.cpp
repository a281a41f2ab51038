// Looking up random prefixes in the generated prefix database: the select through the R*Tree
// index against the plain range select over TMobile, each prepared per key as a lookup does.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kIndexSelect = "select TMobile.* from TMobile_index join TMobile on TMobile.rowid = "
                                     "TMobile_index.id where TMobile_index.lo <= ?1 and TMobile_index.hi >= ?1";
constexpr const char* kPlainSelect = "select * from TMobile where ?1>=HB and ?1<=HE";

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The database the build generated, opened read-only: the benchmark never touches its records.
std::unique_ptr<sqlite3, DatabaseCloser> openGenerated()
{
    const std::string path = std::string(TARVEL_BUILD_DIR) + "/myid.mdb";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<sqlite3, DatabaseCloser>(db);
}

std::vector<std::int64_t> randomPrefixes()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int64_t> anyPrefix(1300000, 1999999);
    std::vector<std::int64_t> prefixes(4096);
    for (auto& p : prefixes) {
        p = anyPrefix(random);
    }
    return prefixes;
}

// Each key prepares its statement afresh, as a lookup's query does; with reuse, one statement
// is reset and rebound per key, which shows the share of the statement's preparation.
void selectPrefixes(benchmark::State& state, const char* sql, bool reuse)
{
    const auto db = openGenerated();
    if (!db) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    const auto prefixes = randomPrefixes();
    std::size_t next = 0;
    std::int64_t found = 0;
    std::unique_ptr<sqlite3_stmt, StatementCloser> statement;
    for (auto _ : state) {
        if (!statement || !reuse) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db.get()));
                return;
            }
            statement.reset(raw);
        } else {
            sqlite3_reset(statement.get());
        }
        sqlite3_stmt* s = statement.get();
        sqlite3_bind_int64(s, 1, prefixes[next++ % prefixes.size()]);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int column = 2; column < 5; ++column) {
                benchmark::DoNotOptimize(sqlite3_column_text(s, column));
            }
            ++found;
        }
    }
    state.counters["records/key"] =
        benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}

void BM_PrefixSelectThroughRTree(benchmark::State& state)
{
    selectPrefixes(state, kIndexSelect, false);
}
BENCHMARK(BM_PrefixSelectThroughRTree)->Unit(benchmark::kMicrosecond);

void BM_PrefixSelectPlain(benchmark::State& state)
{
    selectPrefixes(state, kPlainSelect, false);
}
BENCHMARK(BM_PrefixSelectPlain)->Unit(benchmark::kMicrosecond);

void BM_PrefixSelectThroughRTreeReused(benchmark::State& state)
{
    selectPrefixes(state, kIndexSelect, true);
}
BENCHMARK(BM_PrefixSelectThroughRTreeReused)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
