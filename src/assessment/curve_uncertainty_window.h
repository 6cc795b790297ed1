#pragma once

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/heterogeneous_command.h"
#include "assessment/heterogeneous_exposure.h"
#include "assessment/tool_window.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <thread>

class QComboBox;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QValueAxis;

namespace orbela {

class FilteredLineEdit;
class HeterogeneousGroup;
class PosteriorPanel;
class StringGrid;
class ZoomChartView;

// The dose of an observation with the calibration curve's own uncertainty: Merkle's limits, the
// delta method and the main window's Poisson limits side by side, the curve's band in a chart;
// for a distribution, Dolphin's partial-body estimate beside them.
// It copies the main window's curve, covariance and observation, and never writes them back.
class CurveUncertaintyWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit CurveUncertaintyWindow(const QString &mainCaption);
    ~CurveUncertaintyWindow() override;

    // Opens the window from the main window `opener` on its fields, after the opener's check;
    // nullptr when it refused (it said why through `mainUi`).
    static CurveUncertaintyWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    // The main window's curve and observation over what the window shows, its results gone.
    void takeMainCurve(const MainFields &main);
    // A window that kept what was typed, reopened: the main window's observation, the note where
    // its curve is not the main window's fit.
    void keptOver(const MainFields &main);
    // The results and what the window keeps of them gone.
    void forgetResults();

    CurveUncertaintyFields fields();

    QPushButton *CountButton = nullptr;
    CurveGroup *Curve = nullptr; // the curve with its covariance
    FilteredLineEdit *Aberrations = nullptr;
    FilteredLineEdit *Cells = nullptr;
    StringGrid *Distribution = nullptr;
    FilteredLineEdit *ExposureTime = nullptr;
    FilteredLineEdit *LesionLifetime = nullptr;
    QLineEdit *Dose = nullptr;
    QTableWidget *Methods = nullptr;
    QLineEdit *ScaleResult = nullptr;
    QLineEdit *DispersionIndex = nullptr;
    QLineEdit *UValue = nullptr;
    QPlainTextEdit *Notes = nullptr;
    FilteredLineEdit *MeanLethalDose = nullptr;
    QLineEdit *IrradiatedCells = nullptr;
    QTableWidget *PartialBody = nullptr;
    QPlainTextEdit *PartialBodyNotes = nullptr;
    HeterogeneousGroup *Heterogeneous = nullptr; // the fit of two doses to the distribution
    QComboBox *ChartLevel = nullptr;
    ZoomChartView *Chart = nullptr;
    CurveBandChart Band; // the chart's axes and series
    PosteriorPanel *Posterior = nullptr; // the dose's posterior, after the Count

    // Whether the two-dose fit of the last Count is still being computed on its thread.
    bool heterogeneousFitPending() const { return m_fitPending; }

protected:
    void showEvent(QShowEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;

private:
    void chartLevelChanged();
    // "Open curve file...": the file's curve, used as stored, over the one shown.
    void openCurveFile();
    void fitChartToResults();
    // The two-dose fit off the window's thread; its outcome shown by takeHeterogeneousFit if it
    // is still the last Count's.
    void startHeterogeneousFit(const HeterogeneousInput &input);
    void takeHeterogeneousFit(unsigned generation);
    void stopHeterogeneousFit();

    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<TextField> m_chartLevel, m_notes, m_partialBodyNotes;
    std::unique_ptr<Grid> m_methods, m_partialBody;
    std::optional<UncertaintyResult> m_shown; // the last Count's, which the chart draws
    std::optional<HeterogeneousOutcome> m_heterogeneous; // its fit of two doses
    std::thread m_fitWorker;
    unsigned m_fitGeneration = 0; // of the last Count; a fit of an earlier one is dropped
    bool m_fitPending = false;
    std::optional<HeterogeneousOutcome> m_fitDone; // the worker's outcome, read after its join
};

} // namespace orbela
