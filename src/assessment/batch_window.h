#pragma once

#include "assessment/batch_triage.h"
#include "assessment/tool_window.h"
#include "widgets/widget_fields.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QChart;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTextDocument;

namespace orbela {

class BatchChart;
class CurveGroup;
namespace batch {
class BatchModel;
}

// The batch of samples: a table of people's counts, each one's dose by the main window's Count
// and its triage band, a chart of the doses with their intervals, the CSV export and the report.
// The rows are counted in a worker thread on copies; this window only shows what comes back.
class BatchWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit BatchWindow(const QString &mainCaption);
    ~BatchWindow() override;

    // Opens the window from the main window `opener` with its curve, or with the curve kept from
    // the last batch window (openCurveWindow); without one, the group is empty for one to be
    // typed or opened.
    static BatchWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    // "Take the main window's curve": its coefficients and, where they are the fit's, its
    // covariance.
    void takeMainCurve(const MainFields &main);
    // The window opened again over the curve it kept (openCurveWindow).
    void keptOver(const MainFields &main);

    // The samples, replacing the table's.
    void setSamples(const std::vector<SampleInput> &samples);
    // Tab- or comma-separated rows from a spreadsheet, from the current cell down.
    void pasteText(const QString &text);
    // The rows as they stand, in the order shown.
    std::vector<BatchRow> shownRows() const;
    // The model's rows in the order shown (the row for typing left out).
    std::vector<std::size_t> shownOrder() const;
    bool counting() const { return m_worker.joinable() && m_job == Job::Count; }
    // The report is being prepared, before its window opens.
    bool reporting() const { return m_worker.joinable() && m_job == Job::Report; }
    // Rows changed or counted since they were last opened or saved as CSV.
    bool unsaved() const { return m_unsaved; }

    void CancelClick();
    void OpenClick(); // read a samples CSV
    void SaveClick(); // export the table as CSV or xlsx
    void BandsEdited();

    QPushButton *OpenButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CountButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QLineEdit *BandsEdit = nullptr;
    QCheckBox *ByProbability = nullptr; // bands by the posterior's probabilities
    QLabel *StatusLabel = nullptr; // the count per band, or the progress of a batch
    QProgressBar *Progress = nullptr;
    QTableView *Table = nullptr;
    BatchChart *Chart = nullptr;
    CurveGroup *Curve = nullptr; // the curve the samples are counted on, with its covariance
    QLabel *CurveNote = nullptr; // where the curve came from, where it is not the main fit

signals:
    // A batch has ended: finished, cancelled or the window's rows replaced.
    void countingEnded();
    // The report's preparation has ended: its window open, or cancelled.
    void reportingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;
    // The report of a large batch takes a while: it is prepared in the worker, with the progress
    // shown and Cancel, and its window opens when it is ready.
    void viewReport() override;
    // With rows not saved, asks whether to save them first; a Count or report still running ends.
    bool mayClose() override;
    // Esc while counting or preparing the report cancels it; otherwise it closes the window.
    void escapePressed() override;

private:
    enum class Job { Count, Report };

    void startCounting();
    // The buttons and the band field off, Cancel on and the progress shown, while the worker
    // runs; and back.
    void setBusy(bool busy, std::size_t total = 0);
    void finishReport(unsigned generation, std::shared_ptr<std::vector<std::string>> lines,
                      std::shared_ptr<std::unique_ptr<QTextDocument>> document);
    // Saves the rows as CSV where the user chooses; false when cancelled.
    bool saveCsv();
    void takeResults(unsigned generation, std::size_t first, std::vector<BatchRow> rows);
    void finishCounting(unsigned generation, bool cancelled);
    void stopWorker();
    void showTriage();
    // The rows' results go; their samples stay.
    void clearRowResults();
    // The curve of the rows' results, or of the group where none is counted.
    BatchCalibration calibrationRecord();
    // The group's curve into m_curve and m_uncertainty: false where it holds none or a bad field,
    // said through `ui` where given.
    bool readCurve(CommandUi *ui);
    void openCurveFile();

    std::string m_mainCaption;
    CurveTexts m_curve; // the group's coefficients, read at the last Count
    // Their covariance, where the group gives it, checked once for every batch counted on it.
    std::optional<BatchUncertainty> m_uncertainty;
    TriageBands m_bands;
    batch::BatchModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;

    std::thread m_worker;
    Job m_job = Job::Count;
    std::atomic<bool> m_cancel {false};
    unsigned m_generation = 0;
    std::vector<int> m_counting; // the model rows of the batch being counted
    std::size_t m_done = 0;
    std::optional<BatchCancelled> m_cancelled; // of the Count whose results are shown
    bool m_unsaved = false;
    bool m_pasting = false;
    QString m_statusBeforeReport; // the summary, while the report's progress shows instead
    // The report prepared, until its window takes it.
    std::vector<std::string> m_reportLines;
    std::unique_ptr<QTextDocument> m_reportDocument;
};

} // namespace orbela
