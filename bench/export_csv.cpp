// Exporting 100,000 result rows as CSV: building the bytes from the list, and building them
// and writing the file, as "csv" does between the dialog and the finishing message; the field
// rule with and without its formula guard.
#include "app/export/CsvWriter.h"
#include "core/csv/CsvRules.h"
#include "platform/files/FileBytes.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

constexpr int kRows = 100000;

// Rows as lookups leave them: local answers with Chinese texts, some web answers with the
// blank city, and now and then a comma to remove.
void fill(platform::ListModel& model, int rows)
{
    using platform::gbk::fromUtf8;
    model.setHeaders({fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")});
    const std::string provinces[] = {fromUtf8("广东"), fromUtf8("北京"), fromUtf8("浙江"), fromUtf8("四川")};
    const std::string cities[] = {fromUtf8("深圳"), fromUtf8("北京"), fromUtf8("杭州"), " "};
    const std::string types[] = {fromUtf8("中国移动 GSM"), fromUtf8("中国联通 130卡"), fromUtf8("移动,全球通"),
                                 fromUtf8("中国电信 CDMA")};
    for (int i = 0; i < rows; ++i) {
        const int row = model.add();
        model.setCaption(row, std::to_string(13000000000LL + i * 7919LL));
        model.addSubItem(row, provinces[i % 4]);
        model.addSubItem(row, cities[(i / 4) % 4]);
        model.addSubItem(row, types[(i / 16) % 4]);
    }
}

void BM_BuildCsv(benchmark::State& state)
{
    platform::ListModel model;
    fill(model, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string sink;
        exporting::buildCsv(model, sink);
        bytes = sink.size();
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BuildCsv)->Arg(kRows)->Unit(benchmark::kMillisecond);

// What the formula guard costs: the fields of ordinary rows through the field rule with the
// guard, and through the rule as it was without it (commas removed, quoted), over the same
// texts; and rows whose every text starts like a formula, the guard's worst case.
const std::vector<std::string>& fieldTexts()
{
    static const std::vector<std::string> texts = [] {
        platform::ListModel model;
        fill(model, 1000);
        std::vector<std::string> all;
        for (int row = 0; row < model.count(); ++row) {
            all.push_back(model.item(row).caption);
            for (const std::string& sub : model.item(row).subItems) {
                all.push_back(sub);
            }
        }
        return all;
    }();
    return texts;
}

void BM_CsvFieldWithGuard(benchmark::State& state)
{
    const std::vector<std::string>& texts = fieldTexts();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& text : texts) {
            bytes += core::csvField(text, {}).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_CsvFieldWithGuard)->Unit(benchmark::kMicrosecond);

void BM_CsvFieldWithoutGuard(benchmark::State& state)
{
    const std::vector<std::string>& texts = fieldTexts();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& text : texts) {
            bytes += core::AddQuotes(core::RemoveText(",", text, {})).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_CsvFieldWithoutGuard)->Unit(benchmark::kMicrosecond);

void BM_BuildCsvAllFormulas(benchmark::State& state)
{
    platform::ListModel model;
    model.setHeaders({"a", "b", "c", "d"});
    for (int i = 0; i < state.range(0); ++i) {
        const int row = model.add();
        model.setCaption(row, std::to_string(13000000000LL + i * 7919LL));
        model.addSubItem(row, "=HYPERLINK(\"http://evil.test/\")");
        model.addSubItem(row, "-" + std::to_string(i));
        model.addSubItem(row, "@SUM(1+1)");
    }
    for (auto _ : state) {
        std::string sink;
        exporting::buildCsv(model, sink);
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildCsvAllFormulas)->Arg(kRows)->Unit(benchmark::kMillisecond);

void BM_BuildAndWriteCsvFile(benchmark::State& state)
{
    platform::ListModel model;
    fill(model, static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        std::string sink;
        exporting::buildCsv(model, sink);
        platform::writeFileBytes(path, sink);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndWriteCsvFile)->Arg(kRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
