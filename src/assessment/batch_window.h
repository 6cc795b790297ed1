#pragma once

#include "assessment/batch_triage.h"
#include "assessment/tool_window.h"
#include "widgets/widget_fields.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QChart;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace orbela {

class BatchModel;
class BatchChart;

// The batch of samples: a table of people's counts, each one's dose by the main window's Count
// and its triage band, a chart of the doses with their intervals, the CSV export and the report.
// The rows are counted in a worker thread on copies; this window only shows what comes back.
class BatchWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit BatchWindow(const QString &mainCaption);
    ~BatchWindow() override;

    // Opens the window from the main window `opener`, which must hold coefficients; nullptr when
    // it does not (said through `mainUi`).
    static BatchWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    // The samples, replacing the table's.
    void setSamples(const std::vector<SampleInput> &samples);
    // Tab- or comma-separated rows from a spreadsheet, from the current cell down.
    void pasteText(const QString &text);
    // The rows as they stand, in the order shown.
    std::vector<BatchRow> shownRows() const;
    bool counting() const { return m_worker.joinable(); }

    void CancelClick();
    void OpenClick(); // read a samples CSV
    void SaveClick(); // export the table as CSV
    void BandsEdited();

    QPushButton *OpenButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CountButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QLineEdit *BandsEdit = nullptr;
    QLabel *StatusLabel = nullptr; // the count per band, or the progress of a batch
    QProgressBar *Progress = nullptr;
    QTableView *Table = nullptr;
    BatchChart *Chart = nullptr;

signals:
    // A batch has ended: finished, cancelled or the window's rows replaced.
    void countingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(TForm2 &report) override;
    void closing() override;
    // Esc while counting cancels the Count; otherwise it closes the window.
    void escapePressed() override;

private:
    void startCounting();
    void takeResults(unsigned generation, std::size_t first, std::vector<BatchRow> rows);
    void finishCounting(unsigned generation, bool cancelled);
    void stopWorker();
    void showTriage();
    // The rows' results go; their samples stay.
    void clearRowResults();
    BatchCalibration calibrationRecord() const;

    std::string m_mainCaption;
    PlainMainFields m_calibrated; // the main window's coefficients, copied at opening
    // Their covariance, where the fit's, checked once for every batch counted on it.
    std::optional<BatchUncertainty> m_uncertainty;
    TriageBands m_bands;
    BatchModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;

    std::thread m_worker;
    std::atomic<bool> m_cancel {false};
    unsigned m_generation = 0;
    std::vector<int> m_counting; // the model rows of the batch being counted
    std::size_t m_done = 0;
    std::optional<BatchCancelled> m_cancelled; // of the Count whose results are shown
};

} // namespace orbela
