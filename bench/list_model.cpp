// Adding rows to the sorted result list through the three moves: append, caption, sub-texts.
#include "core/text/CompareText.h"
#include "platform/widgets/ListModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <random>
#include <string>

using namespace tarvel;

namespace {

// The comparator captures the model by reference and reads its tag on every comparison, so
// changing the tag later changes the order without installing a new comparator. Tag 0 orders rows
// by caption. Tag n orders them by sub-text n-1.
void installCompare(platform::ListModel& model)
{
    model.setCompare([&model](const platform::ListItem& a, const platform::ListItem& b) {
        if (model.tag() == 0) {
            return core::compareText(a.caption, b.caption);
        }
        const auto i = static_cast<size_t>(model.tag() - 1);
        // A row that has fewer sub-texts than the index needs compares as an empty view. This is
        // the state of a row between setCaption and its last addSubItem. Example: tag 3 reads
        // subItems[2], which is missing until the third addSubItem.
        const std::string_view sa = i < a.subItems.size() ? std::string_view(a.subItems[i]) : std::string_view();
        const std::string_view sb = i < b.subItems.size() ? std::string_view(b.subItems[i]) : std::string_view();
        return core::compareText(sa, sb);
    });
}

// The numbers are made once, outside the timed loop, with seed 42, so every iteration adds the
// same rows in the same order. Each number is 13000000000 plus less than 6000000000, so all are 11
// digits.
void BM_AddRowsInNumberOrder(benchmark::State& state)
{
    const auto rows = static_cast<int>(state.range(0));
    std::mt19937_64 random(42);
    std::vector<std::string> numbers;
    for (int i = 0; i < rows; ++i) {
        numbers.push_back(std::to_string(13000000000ULL + random() % 6000000000ULL));
    }
    for (auto _ : state) {
        // A fresh model in each iteration means each run starts from an empty list. Building it
        // and setting its headers count in the timing.
        platform::ListModel model;
        model.setHeaders({"a", "b", "c", "d"});
        installCompare(model);
        for (const std::string& number : numbers) {
            // The sub-texts go to the row index that setCaption returns, not the one add returned.
            const int row = model.setCaption(model.add(), number);
            model.addSubItem(row, "\xB9\xE3\xB6\xAB\xCA\xA1");
            model.addSubItem(row, "\xC9\xEE\xDB\xDA\xCA\xD0");
            model.addSubItem(row, "\xD2\xC6\xB6\xAF");
        }
    }
    // Counting one item per row makes the reported rate rows per second.
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AddRowsInNumberOrder)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same while the list is sorted by 省 (range 1), 市 (2) or 类型 (3): each row waits for its
// sub-texts and then goes to its place among the others, 34 provinces, 340 cities, 8 types.
void BM_AddRowsUnderASubTextColumn(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    constexpr int kRows = 100000;
    std::mt19937_64 random(42);
    std::vector<std::array<std::string, 4>> rows;
    for (int i = 0; i < kRows; ++i) {
        // The place is drawn before the number, so both benchmarks draw from seed 42 in a fixed
        // order. place / 10 gives 34 province values (0 to 33), place itself gives 340 city
        // values, and random() % 8 gives 8 types.
        const auto place = random() % 340;
        rows.push_back({std::to_string(13000000000ULL + random() % 6000000000ULL),
                        "\xB9\xE3\xB6\xAB" + std::to_string(place / 10), "\xC9\xEE\xDB\xDA" + std::to_string(place),
                        "\xD2\xC6\xB6\xAF" + std::to_string(random() % 8)});
    }
    for (auto _ : state) {
        platform::ListModel model;
        model.setHeaders({"a", "b", "c", "d"});
        installCompare(model);
        // The tag is set and sort is called on the still empty model, so every timed add runs with
        // the list already sorted by that sub-text column.
        model.setTag(column);
        model.sort();
        for (const auto& r : rows) {
            const int row = model.setCaption(model.add(), r[0]);
            model.addSubItem(row, r[1]);
            model.addSubItem(row, r[2]);
            model.addSubItem(row, r[3]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AddRowsUnderASubTextColumn)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any benchmark builds a ListModel and lives until
    // main returns.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
