// The statistics window: the result list's rows counted by carrier, by province and by city
// within a chosen province, each as a table and a chart. Non-modal, one for the process; while
// it is shown it counts again whenever the list's rows change. It copies its table, saves its
// chart as PNG and the counts as CSV.
#pragma once

#include "core/stats/RowCounts.h"

#include <QTimer>
#include <QWidget>

#include <string>

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tarvel::platform {
class ListModel;
class SaveDialog;
class SkinForm;
} // namespace tarvel::platform

class TFStats : public QWidget {
    Q_OBJECT
public:
    // rows: the result list, which must outlive the window.
    explicit TFStats(const tarvel::platform::ListModel& rows, QWidget* parent = nullptr);
    ~TFStats() override;

    // Shows the window raised, with the counts of the rows now.
    void showStats();

    // The counts shown.
    const tarvel::core::RowCounts& counts() const { return m_counts; }
    // The province whose cities are shown (GBK); empty when there are no rows.
    std::string chosenProvince() const;

    // Counts the rows now and shows the counts.
    void recount();

    // The buttons: the shown page's table to the clipboard, its chart to a PNG file, the
    // counts to a CSV file (GBK). A file that cannot be written is an error with its reason.
    void copyTable();
    void saveChart();
    void saveCsv();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Page {
        QTableWidget* table;
        QChartView* chart;
    };
    Page makePage(QWidget* parent, const char* name, const char* nameCaption, bool withProvince);
    void rowsChanged();
    void showCounts();
    void showCities();
    // The page shown now.
    const Page& currentPage() const;

    const tarvel::platform::ListModel& m_rows;
    tarvel::core::RowCounts m_counts;
    // Changes of the rows arrive in bursts (a batch's rows, a filter's deletions): the counts
    // follow once a burst has been let through, not once per row.
    QTimer m_recount;

    tarvel::platform::SkinForm* m_form;
    QTabWidget* m_pages;
    Page m_types{};
    Page m_provinces{};
    Page m_cities{};
    QComboBox* m_provinceBox;
    QLabel* m_total;
    QPushButton* m_copy;
    QPushButton* m_saveChart;
    QPushButton* m_saveCsv;
    tarvel::platform::SaveDialog* m_saveDialog;
};

// The one statistics window of the process, made when it is first asked for.
extern TFStats* FStats;
