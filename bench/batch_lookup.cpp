// The batch lookup's figures: one lookup in the in-memory index against one select through
// the window's database layer; the whole tarvel-lookup program on 1,000,000 numbers against
// the generated table (read, look up, write) side by side with a plain C loop doing the least
// such a program can do, on one thread and on all; a one-line run; and --extract from a file
// and from a pipe. The program keeps its index file in build/bench-cache.
#include "core/table/PrefixIndex.h"
#include "core/table/PrefixStatements.h"
#include "platform/sqlite/Connection.h"
#include "platform/sqlite/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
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

// A million numbers as a real list has them: 99 in 100 from prefixes the table holds, the rest
// from anywhere; made once.
const std::string& realisticNumbers()
{
    static const std::string path = [] {
        std::vector<std::uint32_t> known;
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(kDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "select HB, HE from TMobile", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (auto p = sqlite3_column_int64(stmt, 0); p <= sqlite3_column_int64(stmt, 1); ++p) {
                    known.push_back(static_cast<std::uint32_t>(p));
                }
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        const std::string file = std::string(TARVEL_BUILD_DIR) + "/bench-realistic-numbers.txt";
        if (known.empty()) {
            return std::string();
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::mt19937 random(19);
        std::uniform_int_distribution<std::size_t> pick(0, known.size() - 1);
        std::uniform_int_distribution<std::uint32_t> anyPrefix(1300000, 1999999);
        std::uniform_int_distribution<std::uint32_t> hundred(0, 99);
        std::uniform_int_distribution<std::uint32_t> tail(0, 9999);
        for (int i = 0; i < 1000000; ++i) {
            const std::uint32_t prefix = hundred(random) == 0 ? anyPrefix(random) : known[pick(random)];
            char line[16];
            std::snprintf(line, sizeof line, "%u%04u\n", prefix, tail(random));
            out << line;
        }
        return file;
    }();
    return path;
}

// The least a lookup program can do, in plain C: read its own index from the table (one
// number per prefix), then read the file in large blocks and for every line load one array
// entry and write a fixed-size line. The yardstick for the real program.
bool plainLoop(const std::string& input, const std::string& output)
{
    std::vector<std::uint32_t> slots(1000000, 0);
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(kDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "select HB, HE, rowid from TMobile", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto first = std::max<sqlite3_int64>(sqlite3_column_int64(stmt, 0), 1000000);
        const auto last = std::min<sqlite3_int64>(sqlite3_column_int64(stmt, 1), 1999999);
        for (auto p = first; p <= last; ++p) {
            slots[static_cast<std::size_t>(p - 1000000)] = static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 2));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        return false;
    }
    // Small buffers, reused: fresh pages cost a fault each.
    constexpr std::size_t kBlock = 256 * 1024;
    constexpr std::size_t kRows = 64 * 1024;
    static char block[kBlock + 64];
    static char rows[kRows + 256];
    // A line as long as the program's usual one: the number and a place of fixed width.
    static const char kTail[] = "\",\"PPPPPP\",\"CCCCCCCCC\",\"TTTTTTTTTTTT\"\r\n";
    std::size_t carried = 0;
    std::uint64_t sum = 0;
    char* w = rows;
    for (;;) {
        const ssize_t got = ::read(in, block + carried, kBlock);
        if (got <= 0) {
            break;
        }
        const char* p = block;
        const char* const end = p + carried + got;
        for (;;) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (nl == nullptr) {
                break;
            }
            if (nl - p >= 7) {
                std::uint32_t prefix = 0;
                for (int i = 0; i < 7; ++i) {
                    prefix = prefix * 10 + static_cast<std::uint32_t>(p[i] - '0');
                }
                sum += slots[(prefix - 1000000) % 1000000];
                *w++ = '"';
                std::memcpy(w, p, 11);
                w += 11;
                std::memcpy(w, kTail, sizeof kTail - 1);
                w += sizeof kTail - 1;
                if (w >= rows + kRows) {
                    if (::write(out, rows, static_cast<std::size_t>(w - rows)) < 0) {
                        return false;
                    }
                    w = rows;
                }
            }
            p = nl + 1;
        }
        carried = static_cast<std::size_t>(end - p);
        std::memmove(block, p, carried);
    }
    if (::write(out, rows, static_cast<std::size_t>(w - rows)) < 0) {
        return false;
    }
    ::close(in);
    benchmark::DoNotOptimize(sum);
    // As the program does: a full disk may only show when the data reaches it.
    if (::fsync(out) != 0 && errno != EINVAL) {
        return false;
    }
    return ::close(out) == 0;
}

double secondsOf(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program on a million realistic numbers, on one thread and on all, against the plain loop
// in the same iteration, both writing to a file or both to /dev/null; the counters are the
// times of each and their ratios.
void BM_MillionNumbersAgainstPlainLoop(benchmark::State& state, bool toFile)
{
    const std::string& input = realisticNumbers();
    const std::string plainOut = toFile ? std::string(TARVEL_BUILD_DIR) + "/bench-plain.out" : "/dev/null";
    const std::string toolOut = toFile ? std::string(TARVEL_BUILD_DIR) + "/bench-million.csv" : "/dev/null";
    if (input.empty()) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    // The index file is made once, as by the first run after a change of the table.
    runProgram({kProgram, "--db", kDatabase, "-q", "-o", "/dev/null", input});
    double plain = 0;
    double single = 0;
    double parallel = 0;
    for (auto _ : state) {
        bool ok = true;
        const double p = secondsOf([&] { return plainLoop(input, plainOut); }, ok);
        const double s = secondsOf(
            [&] {
                return runProgram({kProgram, "--db", kDatabase, "-q", "--threads", "1", "-o", toolOut, input}) == 0;
            },
            ok);
        const double a = secondsOf(
            [&] {
                return runProgram({kProgram, "--db", kDatabase, "-q", "-o", toolOut, input}) == 0;
            },
            ok);
        if (!ok) {
            state.SkipWithError("tarvel-lookup or the plain loop failed (is it built, with myid.mdb?)");
            return;
        }
        state.SetIterationTime(s);
        plain += p;
        single += s;
        parallel += a;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n * 1000;
    state.counters["one_thread_ms"] = single / n * 1000;
    state.counters["all_threads_ms"] = parallel / n * 1000;
    state.counters["one_thread/plain"] = single / plain;
    state.counters["one_thread/all_threads"] = single / parallel;
}
BENCHMARK_CAPTURE(BM_MillionNumbersAgainstPlainLoop, to_file, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_MillionNumbersAgainstPlainLoop, to_dev_null, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// A fixed amount of arithmetic, the machine's own measure of what a second thread adds.
void spin(std::uint64_t rounds)
{
    std::uint64_t x = 1;
    for (std::uint64_t i = 0; i < rounds; ++i) {
        x = x * 6364136223846793005ull + i;
    }
    benchmark::DoNotOptimize(x);
}

// How much more work two threads do than one in the same time just now: 2 on two free
// processors, less when the host lends this machine's second processor elsewhere.
double twoThreadCeiling()
{
    const std::uint64_t kRounds = 100'000'000;
    bool ok = true;
    const double one = secondsOf(
        [kRounds] {
            spin(kRounds);
            return true;
        },
        ok);
    const double two = secondsOf(
        [kRounds] {
            std::thread other(spin, kRounds);
            spin(kRounds);
            other.join();
            return true;
        },
        ok);
    return 2 * one / two;
}

// Five million numbers (the realistic million five times over) to /dev/null, on one thread
// and on all: the share of the threads once start-up no longer counts for much, beside what
// two threads of plain arithmetic gain on the machine at the same time.
void BM_FiveMillionNumbersOnAllThreads(benchmark::State& state)
{
    const std::string& million = realisticNumbers();
    if (million.empty()) {
        state.SkipWithError("myid.mdb missing: build the target tarvel_prefix_db first");
        return;
    }
    static const std::string input = [&million] {
        const std::string file = std::string(TARVEL_BUILD_DIR) + "/bench-five-million-numbers.txt";
        std::ifstream in(million, std::ios::binary);
        const std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 5; ++i) {
            out << once;
        }
        return file;
    }();
    double single = 0;
    double parallel = 0;
    double ceiling = 0;
    for (auto _ : state) {
        bool ok = true;
        ceiling += twoThreadCeiling();
        const double s = secondsOf(
            [&] {
                return runProgram({kProgram, "--db", kDatabase, "-q", "--threads", "1", "-o", "/dev/null", input}) == 0;
            },
            ok);
        const double a = secondsOf(
            [&] {
                return runProgram({kProgram, "--db", kDatabase, "-q", "-o", "/dev/null", input}) == 0;
            },
            ok);
        if (!ok) {
            state.SkipWithError("tarvel-lookup failed (is it built, with myid.mdb?)");
            return;
        }
        state.SetIterationTime(a);
        single += s;
        parallel += a;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["one_thread_ms"] = single / n * 1000;
    state.counters["all_threads_ms"] = parallel / n * 1000;
    state.counters["one_thread/all_threads"] = single / parallel;
    state.counters["spin_two_thread_gain"] = ceiling / n;
}
BENCHMARK(BM_FiveMillionNumbersOnAllThreads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Start to exit for one number, the index file already made: what a script that calls the
// program once per number pays each time.
void BM_OneLineRun(benchmark::State& state)
{
    const std::string input = std::string(TARVEL_BUILD_DIR) + "/bench-one-number.txt";
    std::ofstream(input, std::ios::binary | std::ios::trunc) << "13800138000\n";
    runProgram({kProgram, "--db", kDatabase, "-q", "-o", "/dev/null", input});
    for (auto _ : state) {
        if (runProgram({kProgram, "--db", kDatabase, "-q", "-o", "/dev/null", input}) != 0) {
            state.SkipWithError("tarvel-lookup failed (is it built, with myid.mdb?)");
            return;
        }
    }
}
BENCHMARK(BM_OneLineRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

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

int main(int argc, char** argv)
{
    // The program's index file goes to a folder of the build's own, never the user's cache.
    const std::string cache = std::string(TARVEL_BUILD_DIR) + "/bench-cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
