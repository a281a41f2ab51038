// Importing a 500,000-prefix phone.dat into a copy of the generated prefix database: the
// whole import (parse, names, merge, one transaction) and the parse alone. Then the built
// tarvel-prefixes in a process of its own on files of a million prefixes, each with a city of
// its own, and on the 500,000-prefix file: time, and the process's peak memory against the
// file's size (GNU time measures it).
#include "tools/prefixes/PhoneDat.h"
#include "tools/prefixes/PrefixImport.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
        counts = tarvel::tools::prefixes::mergeIntoDatabase(tarvel::tools::prefixes::parsePrefixFile("phone.dat", dat),
                                                            copy.string());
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

// The tool the child runs: the build's, or another build's named by TARVEL_PREFIXES_TOOL, so
// that two builds are measured by the same files and the same code.
std::string toolPath()
{
    const char* other = std::getenv("TARVEL_PREFIXES_TOOL");
    return other != nullptr && *other != '\0' ? other : (fs::path(TARVEL_BUILD_DIR) / "tarvel-prefixes").string();
}

// GNU time runs the tool: a process forked from the benchmark's would count the benchmark's own
// pages in its peak (they are its pages too until exec), one forked from time's few does not.
constexpr const char* kTime = "/usr/bin/time";

struct ChildRun {
    bool exited = false;
    int status = -1;
    double seconds = 0;    // wall clock, start to exit
    double cpuSeconds = 0; // user and system
    long peakKiB = 0;      // the tool's peak resident set
};

// Runs the tool with arguments to its end, its output to /dev/null, under GNU time, which
// writes the tool's peak memory and CPU time to a file.
ChildRun runTool(const std::vector<std::string>& arguments, const fs::path& folder)
{
    const std::string program = toolPath();
    const std::string report = (folder / "time-report").string();
    std::vector<std::string> words = {kTime, "-f", "%M %U %S", "-o", report, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kTime, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    // The last line; a failed run has a line about its status before it.
    std::ifstream in(report);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        last = line;
    }
    double user = 0;
    double system = 0;
    if (std::sscanf(last.c_str(), "%ld %lf %lf", &run.peakKiB, &user, &system) != 3) {
        run.exited = false;
    }
    run.cpuSeconds = user + system;
    fs::remove(report);
    return run;
}

// Provinces as public files write them, taken in turn.
const char* const kProvinces[] = {"山东", "河北", "广东", "江苏", "浙江", "四川", "湖南", "湖北", "河南", "云南"};

// "城市第0000042号地区名称" for i = 42: a city of each prefix's own.
std::string ownCity(std::size_t i)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07zu", i);
    return std::string("城市第") + digits + "号地区名称";
}

// Every prefix from 1000000 to 1999999 with a city of its own, as CSV with a header: 63 MB.
std::string makeOwnCityCsv()
{
    std::string csv = "号段,省份,城市,类型\n";
    csv.reserve(64u << 20);
    for (std::size_t i = 0; i < 1000000; ++i) {
        csv += std::to_string(1000000 + i) + "," + kProvinces[i % 10] + "," + ownCity(i) + "区,中国联通\n";
    }
    return csv;
}

// The same prefixes and cities as a phone.dat, each record its own, card types in turn: 60 MB.
std::string makeOwnCityPhoneDat()
{
    std::string records;
    std::string index;
    for (std::size_t i = 0; i < 1000000; ++i) {
        const auto offset = static_cast<std::uint32_t>(8 + records.size());
        char codes[32];
        std::snprintf(codes, sizeof codes, "|%06zu|0%03zu", i % 999999, i % 1000);
        records += std::string(kProvinces[i % 10]) + "|" + ownCity(i) + codes;
        records += '\0';
        appendLe32(index, static_cast<std::uint32_t>(1000000 + i));
        appendLe32(index, offset);
        index += static_cast<char>(1 + i % 8);
    }
    std::string dat = "2302";
    appendLe32(dat, static_cast<std::uint32_t>(8 + records.size()));
    return dat + records + index;
}

// The files the child imports, written once to a folder of the benchmark's own.
class ImportFiles {
public:
    ImportFiles()
        : m_folder(fs::temp_directory_path() / ("tarvel-bench-files-" + std::to_string(getpid())))
    {
        fs::create_directories(m_folder);
    }
    ~ImportFiles() { fs::remove_all(m_folder); }

    const fs::path& folder() const { return m_folder; }

    // The file named name, made by make the first time.
    template <typename Make> fs::path file(const std::string& name, Make&& make)
    {
        const fs::path path = m_folder / name;
        if (!fs::exists(path)) {
            std::ofstream(path, std::ios::binary) << make();
        }
        return path;
    }

private:
    fs::path m_folder;
};

ImportFiles& importFiles()
{
    static ImportFiles files;
    return files;
}

template <typename Make> void ImportInItsOwnProcess(benchmark::State& state, const char* name, Make make)
{
    if (!fs::exists(kGenerated)) {
        state.SkipWithError("the generated myid.mdb is missing");
        return;
    }
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (Debian package time) is missing");
        return;
    }
    const fs::path file = importFiles().file(name, make);
    const fs::path copy = importFiles().folder() / "myid.mdb";
    long peakKiB = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        fs::copy_file(kGenerated, copy, fs::copy_options::overwrite_existing);
        const ChildRun run = runTool({"import", file.string(), "--db", copy.string()}, importFiles().folder());
        if (!run.exited || run.status != 0) {
            state.SkipWithError("the import failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
        cpuSeconds += run.cpuSeconds;
    }
    fs::remove(copy);
    const double fileMiB = static_cast<double>(fs::file_size(file)) / (1 << 20);
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["peak_per_file_size"] = static_cast<double>(peakKiB) / 1024 / fileMiB;
    state.counters["cpu_s"] = benchmark::Counter(cpuSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(ImportInItsOwnProcess, csv_1M_own_cities, "own-cities.csv", makeOwnCityCsv)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ImportInItsOwnProcess, phone_dat_1M_own_cities, "own-cities.dat", makeOwnCityPhoneDat)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ImportInItsOwnProcess, phone_dat_500k, "realistic.dat", phoneDat)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
