// The batch lookup's figures: one lookup in the in-memory index against one select through
// the window's database layer, the whole tarvel-lookup program on 1,000,000 numbers against
// the generated table (read, look up, write), and --extract from a file and from a pipe.
#include "core/PrefixIndex.h"
#include "core/PrefixStatements.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Query.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string kDatabase = std::string(TARVEL_BUILD_DIR) + "/myid.mdb";
const std::string kProgram = std::string(TARVEL_BUILD_DIR) + "/tarvel-lookup";

std::vector<std::uint32_t> randomPrefixes(std::size_t count)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<std::uint32_t> anyPrefix(1300000, 1999999);
    std::vector<std::uint32_t> prefixes(count);
    for (auto& p : prefixes) {
        p = anyPrefix(random);
    }
    return prefixes;
}

void BM_IndexLookup(benchmark::State& state)
{
    tarvel::platform::Connection connection;
    connection.setDatabaseFile(kDatabase);
    connection.setReadOnly(true);
    tarvel::core::PrefixIndex index;
    try {
        index.load(connection.database());
    } catch (...) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    // Far more prefixes than a cache holds, so the figure includes the misses of a real run.
    const auto prefixes = randomPrefixes(1 << 20);
    std::size_t next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        found += index.find(prefixes[next]).size();
        next = (next + 1) & (prefixes.size() - 1);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexLookup);

void BM_SqliteSelectPerKey(benchmark::State& state)
{
    tarvel::platform::Connection connection;
    connection.setDatabaseFile(kDatabase);
    connection.setReadOnly(true);
    const auto prefixes = randomPrefixes(4096);
    std::size_t next = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        tarvel::platform::Query query(connection);
        tarvel::core::openPrefixQuery(query, connection, std::to_string(prefixes[next]));
        for (; !query.eof(); query.next()) {
            found += query.fieldByName("Sec").size();
        }
        next = (next + 1) % prefixes.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteSelectPerKey);

// A file of a million numbers spread over every block, made once.
const std::string& millionNumbers()
{
    static const std::string path = [] {
        const std::string file = std::string(TARVEL_BUILD_DIR) + "/bench-million-numbers.txt";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::uint32_t> tail(0, 9999);
        for (const std::uint32_t prefix : randomPrefixes(1000000)) {
            char line[16];
            std::snprintf(line, sizeof line, "%u%04u\n", prefix, tail(random));
            out << line;
        }
        return file;
    }();
    return path;
}

int runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole program, start to exit: the table read into the index, the numbers read, looked
// up and written as CSV to a file (or thrown away, for the share of the disk).
void BM_WholeProgramMillionNumbers(benchmark::State& state, const std::string& output)
{
    const std::string& input = millionNumbers();
    for (auto _ : state) {
        const int status = runProgram({kProgram, "--db", kDatabase, "-q", "-o", output, input});
        if (status != 0) {
            state.SkipWithError("tarvel-lookup failed (is it built, with myid.mdb?)");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK_CAPTURE(BM_WholeProgramMillionNumbers, to_file, std::string(TARVEL_BUILD_DIR) + "/bench-million.csv")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProgramMillionNumbers, to_dev_null, std::string("/dev/null"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// 10 MB of text with 200,000 numbers among words, made once.
const std::string& textWithNumbers()
{
    static const std::string path = [] {
        const std::string file = std::string(TARVEL_BUILD_DIR) + "/bench-extract-text.txt";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::mt19937 random(11);
        std::uniform_int_distribution<std::uint32_t> tail(0, 9999);
        for (const std::uint32_t prefix : randomPrefixes(200000)) {
            char number[16];
            std::snprintf(number, sizeof number, "%u%04u", prefix, tail(random));
            out << "Customer No.4711, phone " << number << ", call after 18:00;\r\n";
        }
        return file;
    }();
    return path;
}

// --extract on the whole program, from a file and from a pipe, which it scans as it streams.
void BM_WholeProgramExtract(benchmark::State& state, bool piped)
{
    const std::string& input = textWithNumbers();
    const std::string command = piped ? "cat \"$1\" | \"$0\" --db \"$2\" -q --extract -o /dev/null"
                                      : "\"$0\" --db \"$2\" -q --extract -o /dev/null \"$1\"";
    for (auto _ : state) {
        const int status = runProgram({"/bin/sh", "-c", command, kProgram, input, kDatabase});
        if (status != 0) {
            state.SkipWithError("tarvel-lookup failed (is it built, with myid.mdb?)");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK_CAPTURE(BM_WholeProgramExtract, from_file, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProgramExtract, from_pipe, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
