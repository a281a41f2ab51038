// Reading a workbook of 1,000,000 cells (100,000 rows of 10 texts, 300,000 of them numbers,
// every text a shared string of its own), written once by Tarvel's own spreadsheet writer, and
// an OpenDocument spreadsheet of the same cells, written here as LibreOffice writes one (its
// numbers' column as number cells, the rest as text cells, and the million empty rows at the
// sheet's end): the cells' texts through the extractor's scan in this process, and
// tarvel-lookup --extract on each in a process of its own under GNU time, for its time and peak
// memory. Goal: under 2 s and under 200 MB each. The .xlsx's shared strings are read on a
// thread of their own: the time is the wall clock's, and the CPU time the whole process's.
#include "core/extract/DigitRunScanner.h"
#include "core/extract/FileText.h"
#include "core/extract/ScanListener.h"
#include "core/extract/WorkbookText.h"
#include "office/ExcelWorkbook.h"
#include "office/XlsxWriter.h"
#include "platform/text/Gbk.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tarvel;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

// The texts of a row's cells (UTF-8); the second is a number.
std::vector<std::string> rowTexts(int row)
{
    const std::string n = std::to_string(row);
    const std::string number = std::to_string(13800000000LL + 37LL * row);
    return {
        "客户" + n,
        number,
        "+86 " + number.substr(0, 3) + "-" + number.substr(3, 4) + "-" + number.substr(7),
        "北京市朝阳区第" + n + "号",
        "No." + n,
        "备注 " + std::to_string(15900000000LL + row),
        "2024-01-" + std::to_string(1 + row % 28),
        n + ".5",
        "中国移动",
        "x" + n,
    };
}

// The spreadsheet's content.xml as LibreOffice writes it.
std::string odsContent()
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n"
                      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
                      R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" )"
                      R"(office:version="1.3"><office:body><office:spreadsheet><table:table table:name="Sheet1" )"
                      R"(table:style-name="ta1"><table:table-column table:style-name="co1" )"
                      R"(table:number-columns-repeated="10" table:default-cell-style-name="Default"/>)";
    for (int row = 1; row <= kRows; ++row) {
        xml += R"(<table:table-row table:style-name="ro1">)";
        const std::vector<std::string> texts = rowTexts(row);
        for (int column = 0; column < kColumns; ++column) {
            if (column == 1) {
                xml += R"(<table:table-cell office:value-type="float" office:value=")" + texts[column] +
                       R"(" calcext:value-type="float"><text:p>)" + texts[column] + "</text:p></table:table-cell>";
            } else {
                xml += R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>)" +
                       texts[column] + "</text:p></table:table-cell>";
            }
        }
        xml += "</table:table-row>";
    }
    xml += R"(<table:table-row table:style-name="ro1" table:number-rows-repeated="948576">)"
           R"(<table:table-cell table:number-columns-repeated="16384"/></table:table-row>)"
           "</table:table></office:spreadsheet></office:body></office:document-content>";
    return xml;
}

void writeOds(const fs::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    const std::string content = odsContent();
    zip_int64_t at = zip_file_add(archive, "mimetype", zip_source_buffer(archive, mimetype.data(), mimetype.size(), 0),
                                  ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
    zip_file_add(archive, "content.xml", zip_source_buffer(archive, content.data(), content.size(), 0),
                 ZIP_FL_ENC_UTF_8);
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

// A large spreadsheet of each kind, written the first time it is asked for; removed at exit.
class LargeWorkbook {
public:
    explicit LargeWorkbook(const char* extension)
        : m_path(fs::temp_directory_path() /
                 ("tarvel-bench-workbook-" + std::to_string(getpid()) + "." + std::string(extension)))
    {
        if (std::string(extension) == "ods") {
            writeOds(m_path);
            return;
        }
        office::excel::Workbook book;
        auto sheet = std::make_shared<office::excel::Sheet>();
        sheet->name = "Sheet1";
        for (int row = 1; row <= kRows; ++row) {
            const std::vector<std::string> texts = rowTexts(row);
            for (int column = 1; column <= kColumns; ++column) {
                sheet->cells[{row, column}].text = platform::gbk::fromUtf8(texts[column - 1]);
            }
        }
        book.sheets.push_back(sheet);
        office::excel::writeWorkbook(book, QString::fromStdString(m_path.string()));
    }
    ~LargeWorkbook() { fs::remove(m_path); }
    LargeWorkbook(const LargeWorkbook&) = delete;
    LargeWorkbook& operator=(const LargeWorkbook&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

const LargeWorkbook& largeWorkbook()
{
    static LargeWorkbook book("xlsx");
    return book;
}

const LargeWorkbook& largeOds()
{
    static LargeWorkbook book("ods");
    return book;
}

class Count : public core::ScanListener {
public:
    void examining(std::int64_t, std::int64_t) override {}
    void insideRun() override {}
    void accepted(std::string_view) override { ++numbers; }
    std::int64_t numbers = 0;
};

void ReadWorkbookInProcess(benchmark::State& state)
{
    const fs::path& path = largeWorkbook().path();
    std::int64_t numbers = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const std::unique_ptr<core::WorkbookText> book = core::WorkbookText::open(fd);
        Count count;
        core::DigitRunScanner(11, 12).scanStream(
            [&](char* buffer, std::size_t capacity) { return book->read(buffer, capacity); }, count);
        numbers = count.numbers;
        ::close(fd);
    }
    state.counters["cells"] = kRows * kColumns;
    state.counters["numbers"] = static_cast<double>(numbers);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(ReadWorkbookInProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// The same cells from the OpenDocument spreadsheet, opened by the door both programs use.
void ReadOdsInProcess(benchmark::State& state)
{
    const fs::path& path = largeOds().path();
    std::int64_t numbers = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const core::FileText file = core::openFileText(fd);
        Count count;
        core::DigitRunScanner(11, 12).scanStream(
            [&](char* buffer, std::size_t capacity) { return file.text->read(buffer, capacity); }, count);
        numbers = count.numbers;
        ::close(fd);
    }
    state.counters["cells"] = kRows * kColumns;
    state.counters["numbers"] = static_cast<double>(numbers);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
}
BENCHMARK(ReadOdsInProcess)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// tarvel-lookup --extract on the workbook (range 0: the .xlsx, 1: the .ods), its rows to
// /dev/null, under GNU time: a process forked from the benchmark's would count the benchmark's
// pages in its peak until exec.
void ExtractWithTheTool(benchmark::State& state)
{
    const LargeWorkbook& book = state.range(0) == 0 ? largeWorkbook() : largeOds();
    constexpr const char* kTime = "/usr/bin/time";
    const fs::path build(TARVEL_BUILD_DIR);
    if (!fs::exists(kTime) || !fs::exists(build / "myid.mdb")) {
        state.SkipWithError("GNU time (Debian package time) or the generated myid.mdb is missing");
        return;
    }
    const std::string report = book.path().string() + ".time";
    std::vector<std::string> words = {kTime,
                                      "-f",
                                      "%M %U %S",
                                      "-o",
                                      report,
                                      (build / "tarvel-lookup").string(),
                                      "--db",
                                      (build / "myid.mdb").string(),
                                      "--extract",
                                      "-q",
                                      book.path().string()};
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
            state.SkipWithError("tarvel-lookup --extract failed");
            break;
        }
        peakKiB = std::max(peakKiB, kib);
        cpuSeconds += user + system;
    }
    fs::remove(report);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["cpu_s"] = benchmark::Counter(cpuSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ExtractWithTheTool)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
