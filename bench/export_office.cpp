// Exporting 10,000 result rows through "excel" and "Word": every cell its own automation
// calls, the servers' models, and the workbook or document written on SaveAs.
#include "app/export/ListView2Doc.h"
#include "app/export/ListView2Excel.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/ListView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string>

using namespace tarvel;

namespace {

// Ten thousand rows per run, passed as the benchmark argument so that state.range(0) reads it back
// both when filling the list and when counting items.
constexpr int kRows = 10000;

// The finishing message is answered at once, so only the export is timed.
class SilentDialogs : public platform::Dialogs {
public:
    // Every override does nothing and saveFileName answers with no name, so no message or file
    // dialog can wait for a user during a timed export.
    void messageBox(QWidget*, const std::string&, const std::string&, platform::MessageIcon) override {}
    void showMessage(const std::string&) override {}
    void showException(const std::string&) override {}
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    void shellOpen(const QString&) override {}
};

// The list as the main window declares it, with rows as lookups leave them.
void fill(platform::ListView& view, int rows)
{
    using platform::gbk::fromUtf8;
    // The rows go into the view's own model, so the writers read exactly what the view holds: four
    // headers, and for each row a caption and three sub-items to match them.
    platform::ListModel& model = *view.items();
    model.setHeaders({fromUtf8("手机"), fromUtf8("省"), fromUtf8("市"), fromUtf8("类型")});
    view.setColumnWidths(120);
    view.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    const std::string provinces[] = {fromUtf8("广东"), fromUtf8("北京"), fromUtf8("浙江"), fromUtf8("四川")};
    const std::string cities[] = {fromUtf8("深圳"), fromUtf8("北京"), fromUtf8("杭州"), " "};
    const std::string types[] = {fromUtf8("中国移动 GSM"), fromUtf8("中国联通 130卡"), fromUtf8("移动全球通"),
                                 fromUtf8("中国电信 CDMA")};
    // Province changes every row, city every 4 rows and type every 16. Row 17, for example, gets
    // 北京, 深圳 ((17/4)%4 = 0), 中国联通 130卡 ((17/16)%4 = 1) and the caption 13000000000 + 17 × 7919 =
    // 13000134623.
    for (int i = 0; i < rows; ++i) {
        const int row = model.add();
        model.setCaption(row, std::to_string(13000000000LL + i * 7919LL));
        model.addSubItem(row, provinces[i % 4]);
        model.addSubItem(row, cities[(i / 4) % 4]);
        model.addSubItem(row, types[(i / 16) % 4]);
    }
}

// One body serves both writers through the template parameter. The view and the temporary folder
// are made before the loop, so only the Writer calls are timed, and each call writes over the same
// path.
template <bool (*Writer)(platform::ListView&, const QString&)> void BM_Export(benchmark::State& state, const char* name)
{
    platform::ListView view;
    fill(view, static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        Writer(view, path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListView2Excel(benchmark::State& state)
{
    BM_Export<&exporting::ListView2Excel>(state, "export.xls");
}
BENCHMARK(BM_ListView2Excel)->Arg(kRows)->Unit(benchmark::kMillisecond);

void BM_ListView2Doc(benchmark::State& state)
{
    BM_Export<&exporting::ListView2Doc>(state, "export.doc");
}
BENCHMARK(BM_ListView2Doc)->Arg(kRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is chosen only when the caller has not named a platform, so the benchmark runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // This must come before the benchmarks run, so that the writers' finishing message goes to
    // SilentDialogs.
    platform::setDialogs(std::make_unique<SilentDialogs>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
