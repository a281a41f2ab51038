// The result list's commands on large lists, on a shown list view: sort by each column,
// remove duplicates, filter. The figures include the view catching up afterwards.
#include "app/results/ListCommands.h"
#include "app/results/ResultRow.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <random>
#include <string>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;

namespace {

// The province, city and type are kept in the GBK form fromUtf8 returns. The number is plain ASCII
// digits.
struct Row {
    std::string number;
    std::string province;
    std::string city;
    std::string type;
};

const char* const kProvinces[] = {"广东", "北京", "上海", "浙江", "江苏", "四川", "湖北", "山东", "河南", "福建"};
const char* const kTypes[] = {"中国移动", "中国联通"};

// A fixed seed per benchmark makes the rows the same on every run. Each city is its province plus
// 0 to 19 plus a suffix, giving at most 200 cities over 10 provinces and 2 types.
std::vector<Row> makeRows(int count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string province = kProvinces[random() % std::size(kProvinces)];
        rows.push_back({std::to_string(13000000000ULL + random() % 6000000000ULL), fromUtf8(province),
                        fromUtf8(province + std::to_string(random() % 20) + "市"),
                        fromUtf8(kTypes[random() % std::size(kTypes)])});
    }
    return rows;
}

// The result list as the main window sets it up, shown, with a row selected.
class ShownList {
public:
    ShownList()
    {
        m_view.items()->setHeaders({fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")});
        m_view.setColumnWidths(120);
        // The comparator captures this and asks the list for its tag at compare time, so
        // sortByColumn's column choice reaches compareRows.
        m_view.items()->setCompare([this](const platform::ListItem& a, const platform::ListItem& b) {
            return results::compareRows(a, b, m_view.items()->tag());
        });
        m_view.resize(679, 360);
        // The view is shown and its events are processed before any benchmark starts timing, so
        // the first timed step does not pay for the first show.
        m_view.show();
        QApplication::processEvents();
    }

    platform::ListModel& list() { return *m_view.items(); }

    // The view catches up inside fill, which the benchmarks call with timing paused, so only the
    // command and its own catching up are measured. For 20,000 rows the selected row is 10,000.
    void fill(const std::vector<Row>& rows)
    {
        list().clear();
        for (const Row& r : rows) {
            const int row = list().setCaption(list().add(), r.number);
            list().addSubItem(row, r.province);
            list().addSubItem(row, r.city);
            list().addSubItem(row, r.type);
        }
        m_view.selectRow(list().count() / 2);
        QApplication::processEvents();
    }

private:
    platform::ListView m_view;
};

void BM_SortByColumn(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    ShownList shown;
    shown.fill(makeRows(100000, 1));
    for (auto _ : state) {
        state.PauseTiming();
        // An untimed sort by the next column comes first, so each timed sort starts from another
        // order rather than from an already sorted list. Example: column 3 first sorts by column
        // (3 + 1) % 4 = 0.
        results::sortByColumn(shown.list(), (column + 1) % 4);
        QApplication::processEvents();
        state.ResumeTiming();
        results::sortByColumn(shown.list(), column);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * shown.list().count());
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 20,000 rows, of which 5,000 repeat the number and province of another row.
void BM_RemoveDuplicates(benchmark::State& state)
{
    std::vector<Row> rows = makeRows(15000, 2);
    std::mt19937_64 random(3);
    for (int i = 0; i < 5000; ++i) {
        // The copies differ from their source only in city, so they repeat the number and
        // province. One source row may be picked more than once.
        Row copy = rows[random() % 15000];
        copy.city = fromUtf8("别处");
        rows.push_back(copy);
    }
    ShownList shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.fill(rows);
        state.ResumeTiming();
        results::removeDuplicates(shown.list());
        QApplication::processEvents();
    }
    // The count reports what is left after the last iteration, since each iteration refills the
    // same list.
    state.counters["left"] = shown.list().count();
}
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond);

// 100,000 rows: 0 removes one province in ten, 1 keeps one province in ten, 2 removes one
// carrier of two (the most separate runs of deleted rows).
void BM_Filter(benchmark::State& state)
{
    const std::vector<Row> rows = makeRows(100000, 4);
    const results::FilterTexts filters[] = {
        {fromUtf8("广东"), {}, true}, {fromUtf8("广东"), {}, false}, {fromUtf8("联通"), {}, true}};
    // DenseRange(0, 2) gives the three indices into filters.
    const results::FilterTexts& filter = filters[state.range(0)];
    ShownList shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.fill(rows);
        state.ResumeTiming();
        // filterRows receives a callable that returns a copy of the chosen filter each time it is
        // called.
        results::filterRows(shown.list(), [&filter] { return filter; });
        QApplication::processEvents();
    }
    state.counters["left"] = shown.list().count();
}
BENCHMARK(BM_Filter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Without a platform set, the offscreen one is used so the list view can be shown with no
    // display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
