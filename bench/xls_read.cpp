// Reading Excel 97-2003 workbooks (.xls): one of 1,000,000 cells (two sheets of 50,000 rows of
// 10, as a sheet holds at most 65,536 rows: texts in the shared strings, numbers as NUMBER and
// RK records, 300,000 of the cells phone numbers),
// and one whose sheet declares 65,536 x 256 cells but holds ten, both written record by record
// as the tests write theirs. The cells' texts go through the extractor's scan in this process,
// and again in a process of its own (this program with --read FILE) under GNU time, for its
// peak memory. Goals: under 2 s and under 200 MB; the declared grid under 200 MB.
#include "core/extract/DigitRunScanner.h"
#include "core/extract/ScanListener.h"
#include "core/extract/XlsText.h"
#include "support/BiffFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tarvel;
namespace biff = testsupport::biff;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kSheets = 2;
constexpr unsigned kRows = 50000; // of each sheet
constexpr unsigned kColumns = 10;

// before, the ASCII text, after.
std::u16string joined(std::u16string_view before, std::string_view ascii, std::u16string_view after = {})
{
    std::u16string text(before);
    text.append(ascii.begin(), ascii.end());
    text.append(after);
    return text;
}

// A workbook file, written the first time it is asked for; removed at exit.
class XlsFile {
public:
    XlsFile(const char* name, const std::string& stream)
        : m_path(fs::temp_directory_path() / ("tarvel-bench-" + std::to_string(getpid()) + "-" + name + ".xls"))
    {
        std::ofstream(m_path, std::ios::binary) << biff::compoundFile({{"Workbook", stream}});
    }
    ~XlsFile() { fs::remove(m_path); }
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

const XlsFile& largeXls()
{
    static const XlsFile file("large", [] {
        std::vector<biff::SharedString> strings;
        std::vector<biff::Sheet> sheets(kSheets);
        strings.emplace_back(u"中国移动");
        for (unsigned at = 0; at < kSheets * kRows; ++at) {
            biff::Sheet& sheet = sheets[at / kRows];
            const unsigned row = at % kRows;
            if (row == 0) {
                sheet.records.push_back(biff::dimension(kRows, kColumns));
            }
            const std::string n = std::to_string(at);
            const long long phone = 13800000000LL + 37LL * at;
            const std::string digits = std::to_string(phone);
            const auto text = [&](const std::u16string& value) {
                strings.emplace_back(value);
                return static_cast<std::uint32_t>(strings.size() - 1);
            };
            sheet.records.push_back(biff::labelSst(row, 0, text(joined(u"客户", n))));
            sheet.records.push_back(biff::number(row, 1, static_cast<double>(phone)));
            sheet.records.push_back(biff::labelSst(
                row, 2,
                text(joined(u"+86 ", digits.substr(0, 3) + "-" + digits.substr(3, 4) + "-" + digits.substr(7)))));
            sheet.records.push_back(biff::labelSst(row, 3, text(joined(u"北京市朝阳区第", n, u"号"))));
            sheet.records.push_back(biff::rk(row, 4, biff::rkInteger(static_cast<std::int32_t>(row))));
            sheet.records.push_back(biff::labelSst(row, 5, text(joined(u"备注 ", std::to_string(15900000000LL + at)))));
            sheet.records.push_back(biff::number(row, 6, 45000 + row % 28));
            sheet.records.push_back(biff::number(row, 7, row + 0.5));
            sheet.records.push_back(biff::labelSst(row, 8, 0));
            sheet.records.push_back(biff::rk(row, 9, biff::rkInteger(static_cast<std::int32_t>(row * 3), true)));
        }
        return biff::workbookStream(8, {}, sheets, biff::sst(strings));
    }());
    return file;
}

const XlsFile& declaredGridXls()
{
    static const XlsFile file("grid", [] {
        biff::Sheet sheet;
        sheet.records.push_back(biff::dimension(65536, 256));
        for (unsigned i = 0; i < 10; ++i) {
            sheet.records.push_back(biff::number(i * 7000, i * 25, 13800138000.0 + i));
        }
        return biff::workbookStream(8, {}, {sheet});
    }());
    return file;
}

class Count : public core::ScanListener {
public:
    void examining(std::int64_t, std::int64_t) override {}
    void insideRun() override {}
    void accepted(std::string_view) override { ++numbers; }
    std::int64_t numbers = 0;
};

// The numbers of the file, through the scan; -1 when it is no workbook or is refused.
std::int64_t numbersOf(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Count count;
    try {
        const std::unique_ptr<core::XlsText> book = core::XlsText::open(fd);
        if (book == nullptr) {
            ::close(fd);
            return -1;
        }
        core::DigitRunScanner(11, 12).scanStream(
            [&](char* buffer, std::size_t capacity) { return book->read(buffer, capacity); }, count);
    } catch (const core::WorkbookError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        count.numbers = -1;
    }
    ::close(fd);
    return count.numbers;
}

void ReadXlsInProcess(benchmark::State& state)
{
    const fs::path& path = largeXls().path();
    std::int64_t numbers = 0;
    for (auto _ : state) {
        numbers = numbersOf(path);
    }
    if (numbers < 0) {
        state.SkipWithError("the workbook was not read");
    }
    state.counters["cells"] = kSheets * kRows * kColumns;
    state.counters["numbers"] = static_cast<double>(numbers);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(ReadXlsInProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// This program with --read on the workbook under GNU time: a process forked from the
// benchmark's would count the benchmark's pages in its peak until exec.
void readInItsOwnProcess(benchmark::State& state, const fs::path& path)
{
    constexpr const char* kTime = "/usr/bin/time";
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (Debian package time) is missing");
        return;
    }
    const std::string report = path.string() + ".time";
    std::vector<std::string> words = {
        kTime, "-f", "%M %U %S", "-o", report, fs::read_symlink("/proc/self/exe").string(), "--read", path.string()};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    long peakKiB = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        const bool ran = posix_spawn(&pid, kTime, &actions, nullptr, argv.data(), environ) == 0 &&
                         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        posix_spawn_file_actions_destroy(&actions);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        long kib = 0;
        double user = 0;
        double system = 0;
        std::ifstream in(report);
        std::string line;
        std::getline(in, line);
        if (!ran || std::sscanf(line.c_str(), "%ld %lf %lf", &kib, &user, &system) != 3) {
            state.SkipWithError("reading the workbook in a process of its own failed");
            break;
        }
        peakKiB = std::max(peakKiB, kib);
        cpuSeconds += user + system;
    }
    fs::remove(report);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["cpu_s"] = benchmark::Counter(cpuSeconds, benchmark::Counter::kAvgIterations);
}

void ReadXlsInItsOwnProcess(benchmark::State& state)
{
    readInItsOwnProcess(state, largeXls().path());
}
BENCHMARK(ReadXlsInItsOwnProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadDeclaredGridInItsOwnProcess(benchmark::State& state)
{
    readInItsOwnProcess(state, declaredGridXls().path());
}
BENCHMARK(ReadDeclaredGridInItsOwnProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The process the benchmarks above measure: one reading, its count of numbers out.
    if (argc == 3 && std::string_view(argv[1]) == "--read") {
        const std::int64_t numbers = numbersOf(argv[2]);
        std::printf("%lld\n", static_cast<long long>(numbers));
        return numbers < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
