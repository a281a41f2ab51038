// The statistics window's controls, its counting as the rows change, its charts and its three
// commands. The counts are core's rule over the rows as the list holds them.
#include "TFStats.h"

#include "app/results/CopyRows.h"
#include "app/results/ResultRow.h"
#include "core/stats/SummaryCsv.h"
#include "platform/files/FileBytes.h"
#include "platform/text/Error.h"
#include "platform/text/Gbk.h"
#include "platform/widgets/DockLayout.h"
#include "platform/widgets/EnterKey.h"
#include "platform/widgets/ListModel.h"
#include "platform/widgets/SaveDialog.h"
#include "platform/widgets/ScreenPlacement.h"
#include "platform/widgets/Skin.h"
#include "platform/widgets/SkinForm.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tarvel;
using platform::gbk::fromUtf8;
using platform::gbk::toUnicode;

// The shared window; the destructor sets this back to null, but only when it points at the window
// being destroyed.
TFStats* FStats = nullptr;

namespace {

// How long a burst of changes to the rows may last before the counts follow it.
constexpr int kRecountMs = 150;
// Height of one bar of a bar chart, and what the chart needs besides its bars.
constexpr int kBarPixels = 18;
constexpr int kChartFrame = 60;

// The cell gets no editable flag, so the user can select it but never edit it.
QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Resizes the table to one row per name and fills in the name, its count and its share of total.
// The share is the text core::sharePercent returns, with a percent sign added.
void fillTable(QTableWidget& table, const std::vector<core::CountedName>& names, std::uint64_t total)
{
    table.setRowCount(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int row = static_cast<int>(i);
        table.setItem(row, 0, cell(toUnicode(names[i].name), Qt::AlignLeft));
        table.setItem(row, 1, cell(QString::number(names[i].rows), Qt::AlignRight));
        table.setItem(row, 2,
                      cell(QString::fromStdString(core::sharePercent(names[i].rows, total)) + u'%', Qt::AlignRight));
    }
}

// A chart as the window draws them: no animation, no background frame, the window's font.
QChart* plainChart(const QFont& font)
{
    auto* chart = new QChart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setFont(font);
    return chart;
}

// The carriers as a pie: each slice's share on it where there is room, the names and counts
// in the legend.
QChart* pieChart(const std::vector<core::CountedName>& names, std::uint64_t total, const QFont& font)
{
    QChart* chart = plainChart(font);
    auto* series = new QPieSeries();
    for (const core::CountedName& name : names) {
        // A slice's value is the raw count, and the series turns the sum of all counts into the
        // whole circle.
        QPieSlice* slice = series->append(toUnicode(name.name), static_cast<qreal>(name.rows));
        slice->setLabel(QString::fromStdString(core::sharePercent(name.rows, total)) + u'%');
        slice->setLabelFont(font);
        // A slice shows its label only when it holds at least a twentieth of total: with total
        // 200, 10 rows are labelled and 9 are not. Multiplying by 20 keeps the test in whole
        // numbers.
        slice->setLabelVisible(name.rows * 20 >= total);
    }
    series->setPieSize(0.7);
    chart->addSeries(series);
    // Below the pie, where it leaves the labels beside the slices their room.
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Markers come in the order the slices were appended, so marker i belongs to names[i]; the
    // bound on both sizes keeps the index in range if the two counts differ.
    const QList<QLegendMarker*> markers = chart->legend()->markers(series);
    for (qsizetype i = 0; i < markers.size() && i < static_cast<qsizetype>(names.size()); ++i) {
        const core::CountedName& name = names[static_cast<std::size_t>(i)];
        markers[i]->setLabel(toUnicode(name.name) + QStringLiteral("  ") + QString::number(name.rows));
    }
    return chart;
}

// A step of 1, 2 or 5 times a power of ten that divides 0..most into at most six ticks.
qreal tickStep(std::uint64_t most)
{
    // The multiplier cycles 2, 2.5, 2, giving steps 1, 2, 5, 10, 20, 50. Traced for most = 45: 45,
    // 22.5 and 9 are over 6, while 4.5 is not, so the step is 10.
    qreal step = 1;
    for (int i = 0; static_cast<qreal>(most) / step > 6; ++i) {
        step *= i % 3 == 1 ? 2.5 : 2.0;
    }
    return step;
}

// Counts as horizontal bars, the largest at the top, each labelled with its count.
QChart* barChart(const std::vector<core::CountedName>& names, const QFont& font)
{
    QChart* chart = plainChart(font);
    chart->legend()->hide();
    auto* bars = new QBarSet(QStringLiteral("个数"));
    QStringList categories;
    std::uint64_t most = 0;
    // Walked from last to first because the category axis puts its first category at the bottom;
    // the first name therefore ends up as the top bar.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        *bars << static_cast<qreal>(name->rows);
        categories << toUnicode(name->name);
        most = std::max(most, name->rows);
    }
    bars->setLabelFont(font);
    bars->setLabelColor(Qt::black);
    auto* series = new QHorizontalBarSeries();
    series->append(bars);
    series->setBarWidth(0.7);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);

    auto* places = new QBarCategoryAxis();
    places->append(categories);
    places->setLabelsFont(font);
    // Each name whole: the axis takes the width of the longest.
    places->setTruncateLabels(false);
    chart->addAxis(places, Qt::AlignLeft);
    series->attachAxis(places);
    auto* counts = new QValueAxis();
    // most is raised to 1 so that an empty table still gets a step of 1 and a range of 0 to 2
    // rather than a zero range. The range is traced like this for most 45 and step 10: 45 × 1.15 =
    // 51.75, which becomes 6 steps, so the axis runs from 0 to 60.
    const qreal step = tickStep(std::max<std::uint64_t>(most, 1));
    // Room beyond the longest bar for its label.
    counts->setRange(0, std::ceil(static_cast<qreal>(std::max<std::uint64_t>(most, 1)) * 1.15 / step) * step);
    // Dynamic ticks anchored at 0 fall on every multiple of step, and every step tickStep returns
    // is a whole number, so the %d labels never drop a fraction.
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    counts->setTickInterval(step);
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setLabelsFont(font);
    chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(counts);
    return chart;
}

void showChart(QChartView& view, QChart* chart, int bars)
{
    // The view gets the new chart before the old one is deleted, and the old one is deleted here
    // because the view only lets go of it. For example, twelve provinces set a minimum of 12 × 18
    // + 60 = 276 pixels.
    QChart* old = view.chart();
    view.setChart(chart);
    delete old;
    // A bar chart grows with its bars and the page scrolls; a pie fills the page.
    view.setMinimumHeight(bars > 0 ? bars * kBarPixels + kChartFrame : 0);
}

} // namespace

// Builds the three pages, the button strip and the save dialog, and then connects the buttons and
// the list's change signals. m_provinceBox is set up inside makePage for the city page, so that
// page must be built before the tab order and the box's signal use it.
TFStats::TFStats(const platform::ListModel& rows, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("FStats"));
    setWindowTitle(QStringLiteral("统计"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setMinimumSize(420, 300);
    platform::placeOnScreen(*this, QRect(317, 143, 640, 440));
    setStyleSheet(platform::skin::styleSheet());

    m_form = new platform::SkinForm(this);
    m_form->setObjectName(QStringLiteral("suiForm1"));
    m_form->setCaption(fromUtf8("统计"));

    m_pages = new QTabWidget(m_form);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setDocumentMode(true);
    auto* typePage = new QWidget();
    m_types = makePage(typePage, "types", "类型", false);
    m_pages->addTab(typePage, QStringLiteral("类型"));
    auto* provincePage = new QWidget();
    m_provinces = makePage(provincePage, "provinces", "省", false);
    m_pages->addTab(provincePage, QStringLiteral("省"));
    auto* cityPage = new QWidget();
    // Only this page is built with a province box, and makePage stores that box in m_provinceBox.
    m_cities = makePage(cityPage, "cities", "市", true);
    m_pages->addTab(cityPage, QStringLiteral("市"));

    auto* strip = new QWidget(m_form);
    strip->setObjectName(QStringLiteral("buttons"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 4, 8, 6);
    stripLayout->setSpacing(6);
    m_total = new QLabel(strip);
    m_total->setObjectName(QStringLiteral("total"));
    stripLayout->addWidget(m_total, 1);
    const auto makeButton = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromUtf8(caption), strip);
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::TabFocus);
        button->setMinimumSize(75, 25);
        stripLayout->addWidget(button);
        return button;
    };
    m_copy = makeButton("copyButton", "复制");
    m_saveChart = makeButton("saveChartButton", "保存图表");
    m_saveCsv = makeButton("saveCsvButton", "保存 CSV");

    // The strip docks at the bottom and the pages fill the rest of the form.
    platform::DockLayout* layout = m_form->dockLayout();
    layout->addWidget(strip, platform::Dock::Bottom);
    layout->addWidget(m_pages, platform::Dock::Client);

    m_saveDialog = new platform::SaveDialog(this);

    // Tab goes from the page's tabs to its controls, top to bottom, then to the buttons; the
    // pages not shown are passed over.
    QWidget::setTabOrder(m_pages->tabBar(), m_types.table);
    QWidget::setTabOrder(m_types.table, m_provinces.table);
    QWidget::setTabOrder(m_provinces.table, m_provinceBox);
    QWidget::setTabOrder(m_provinceBox, m_cities.table);
    QWidget::setTabOrder(m_cities.table, m_copy);
    QWidget::setTabOrder(m_copy, m_saveChart);
    QWidget::setTabOrder(m_saveChart, m_saveCsv);
    platform::pressButtonsOnEnter(*this);
    // Esc closes the window as its close button does: hidden, to be shown again.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(m_copy, &QPushButton::clicked, this, &TFStats::copyTable);
    connect(m_saveChart, &QPushButton::clicked, this, &TFStats::saveChart);
    connect(m_saveCsv, &QPushButton::clicked, this, &TFStats::saveCsv);
    // Choosing another province refills only the city table and chart; the other pages keep their
    // contents.
    connect(m_provinceBox, &QComboBox::currentIndexChanged, this, &TFStats::showCities);

    m_recount.setSingleShot(true);
    m_recount.setInterval(kRecountMs);
    connect(&m_recount, &QTimer::timeout, this, &TFStats::recount);
    const auto changed = [this] { rowsChanged(); };
    // Inserted, removed and edited rows and a model reset all go to rowsChanged, which may start
    // the single-shot timer; recount runs when that timer fires.
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&m_rows, &QAbstractItemModel::dataChanged, this, changed);
    connect(&m_rows, &QAbstractItemModel::modelReset, this, changed);
}

TFStats::~TFStats()
{
    // Cleared only when it points at this window, so a different window held in FStats is left in
    // place.
    if (FStats == this) {
        FStats = nullptr;
    }
}

// Lays out one page: an optional province row above, then the table and a scrolling chart side by
// side, sharing the width 2 to 3. With withProvince set it also writes m_provinceBox, so a second
// such call would replace that pointer.
TFStats::Page TFStats::makePage(QWidget* parent, const char* name, const char* nameCaption, bool withProvince)
{
    parent->setObjectName(QString::fromLatin1(name) + QStringLiteral("Page"));
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    if (withProvince) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("省:"), parent);
        m_provinceBox = new QComboBox(parent);
        m_provinceBox->setObjectName(QStringLiteral("provinceBox"));
        m_provinceBox->setMinimumWidth(160);
        m_provinceBox->setFocusPolicy(Qt::StrongFocus);
        label->setBuddy(m_provinceBox);
        row->addWidget(label);
        row->addWidget(m_provinceBox);
        row->addStretch(1);
        column->addLayout(row);
    }
    auto* both = new QHBoxLayout();
    both->setSpacing(6);
    column->addLayout(both, 1);

    // Value-initialised, so both pointers start as null before they are set.
    Page page{};
    page.table = new QTableWidget(0, 3, parent);
    page.table->setObjectName(QString::fromLatin1(name) + QStringLiteral("Table"));
    page.table->setHorizontalHeaderLabels(
        {QString::fromUtf8(nameCaption), QStringLiteral("个数"), QStringLiteral("占比")});
    page.table->verticalHeader()->hide();
    page.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of moving between its cells, which keeps the tab order the
    // constructor sets.
    page.table->setTabKeyNavigation(false);
    page.table->setWordWrap(false);
    page.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    page.table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    page.table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    page.table->horizontalHeader()->setHighlightSections(false);
    page.table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    page.table->setMinimumWidth(190);
    both->addWidget(page.table, 2);

    page.chart = new QChartView(parent);
    page.chart->setObjectName(QString::fromLatin1(name) + QStringLiteral("Chart"));
    page.chart->setRenderHint(QPainter::Antialiasing);
    page.chart->setFocusPolicy(Qt::NoFocus);
    page.chart->setFrameShape(QFrame::NoFrame);
    // The scroll area matches the chart to its own width, and showChart's minimum height makes a
    // tall bar chart scroll only vertically.
    auto* scroll = new QScrollArea(parent);
    scroll->setWidget(page.chart);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::StyledPanel);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    both->addWidget(scroll, 3);
    return page;
}

// Counts before showing, so the window opens with current figures instead of waiting for the
// timer.
void TFStats::showStats()
{
    recount();
    show();
    raise();
    activateWindow();
}

void TFStats::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A recount still pending is run now instead of after the delay.
    if (m_recount.isActive()) {
        m_recount.stop();
        recount();
    }
}

void TFStats::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Shown again, it counts afresh; hidden, it does not follow the rows.
    m_recount.stop();
}

void TFStats::rowsChanged()
{
    // A timer already on keeps its time: a steady stream of rows is counted every so often.
    if (isVisible() && !m_recount.isActive()) {
        m_recount.start();
    }
}

void TFStats::recount()
{
    // Stopping the timer lets a direct call, from showStats or one of the three commands, cancel a
    // pending recount that would only repeat this one.
    m_recount.stop();
    core::RowCounter counter;
    // Each row passes its province, city and type sub-texts; a row whose texts have not arrived
    // passes empty views.
    for (int row = 0; row < m_rows.count(); ++row) {
        const platform::ListItem& item = m_rows.item(row);
        counter.add(results::subText(item, 0), results::subText(item, 1), results::subText(item, 2));
    }
    // The tables, charts, province box and CSV all read m_counts until the next recount.
    m_counts = counter.counts();
    showCounts();
}

std::string TFStats::chosenProvince() const
{
    // Items are added to the box in the order of m_counts.cities, so index i names the province of
    // cities[i]; an index out of range, including -1 for an empty box, gives an empty text.
    const int chosen = m_provinceBox->currentIndex();
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= m_counts.cities.size()) {
        return {};
    }
    return m_counts.cities[static_cast<std::size_t>(chosen)].province;
}

void TFStats::showCounts()
{
    m_total->setText(QStringLiteral("共 %1 行").arg(m_counts.total));
    fillTable(*m_types.table, m_counts.types, m_counts.total);
    // Passing 0 bars leaves the pie's view with no minimum height, so the pie fills the page.
    showChart(*m_types.chart, pieChart(m_counts.types, m_counts.total, font()), 0);
    fillTable(*m_provinces.table, m_counts.provinces, m_counts.total);
    showChart(*m_provinces.chart, barChart(m_counts.provinces, font()), static_cast<int>(m_counts.provinces.size()));

    // The province chosen stays chosen while it has rows; otherwise the first, the largest.
    const QString chosen = m_provinceBox->currentText();
    {
        // With signals blocked, clearing and refilling the box does not call showCities at each
        // step; it is called once below.
        const QSignalBlocker quiet(m_provinceBox);
        m_provinceBox->clear();
        for (const core::ProvinceCities& province : m_counts.cities) {
            m_provinceBox->addItem(toUnicode(province.province));
        }
        // findText gives -1 when the earlier province is gone, and max turns that into 0, the
        // first item. On an empty box the index stays -1, and showCities then shows no cities.
        m_provinceBox->setCurrentIndex(std::max(0, m_provinceBox->findText(chosen)));
    }
    showCities();
}

void TFStats::showCities()
{
    // A static empty list, so the reference below has something to bind to when no province is
    // chosen.
    static const std::vector<core::CountedName> none;
    const int chosen = m_provinceBox->currentIndex();
    const std::vector<core::CountedName>& cities =
        chosen >= 0 && static_cast<std::size_t>(chosen) < m_counts.cities.size()
            ? m_counts.cities[static_cast<std::size_t>(chosen)].cities
            : none;
    fillTable(*m_cities.table, cities, m_counts.total);
    // With no cities the bar chart is empty and the minimum height drops to 0.
    showChart(*m_cities.chart, barChart(cities, font()), static_cast<int>(cities.size()));
}

const TFStats::Page& TFStats::currentPage() const
{
    // Tab indices follow the order the pages were added: 0 types, 1 provinces and 2 cities; any
    // other index, including -1, falls to types.
    switch (m_pages->currentIndex()) {
    case 1:
        return m_provinces;
    case 2:
        return m_cities;
    default:
        return m_types;
    }
}

void TFStats::copyTable()
{
    // Recounts first so the clipboard matches the rows as they are now. The table's header and
    // cells are then turned back into GBK rows and formatted by results::rowsAsTabText.
    recount();
    const QTableWidget& table = *currentPage().table;
    const int columns = table.columnCount();
    std::vector<std::string> header;
    header.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        header.push_back(platform::gbk::fromUnicode(table.horizontalHeaderItem(column)->text()));
    }
    // In each row the first column becomes the caption and the rest become sub-items, the shape
    // ListItem holds.
    std::vector<platform::ListItem> rows(static_cast<std::size_t>(table.rowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto text = [&](int column) {
            return platform::gbk::fromUnicode(table.item(static_cast<int>(row), column)->text());
        };
        rows[row].caption = text(0);
        rows[row].subItems.reserve(static_cast<std::size_t>(columns - 1));
        for (int column = 1; column < columns; ++column) {
            rows[row].subItems.push_back(text(column));
        }
    }
    // The GBK text is turned back into Unicode for the clipboard.
    QGuiApplication::clipboard()->setText(toUnicode(results::rowsAsTabText(header, rows)));
}

void TFStats::saveChart()
{
    // Recounts so the picture shows current figures; a cancelled dialog saves nothing.
    recount();
    m_saveDialog->setFileName(QStringLiteral("统计.png"));
    if (!m_saveDialog->execute()) {
        return;
    }
    const QString fileName = m_saveDialog->fileName();
    // Encoded in memory first: the picture's writer does not report a write that failed, and
    // the file is saved as the others are.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // grab renders the current page's chart view at its present size, so a scrolled bar chart is
    // captured whole.
    if (!currentPage().chart->grab().save(&buffer, "PNG")) {
        // A failed encoding throws platform::Error, and nothing is written to the file.
        throw platform::Error(platform::saveFailure("无法写入文件", fileName, QString::fromUtf8("无法生成 PNG 图片")));
    }
    platform::writeFileBytes(fileName, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

void TFStats::saveCsv()
{
    // Recounts and then writes core::summaryCsv over the fresh counts; a cancelled dialog writes
    // nothing.
    recount();
    m_saveDialog->setFileName(QStringLiteral("统计.csv"));
    if (!m_saveDialog->execute()) {
        return;
    }
    platform::writeFileBytes(m_saveDialog->fileName(), core::summaryCsv(m_counts));
}
