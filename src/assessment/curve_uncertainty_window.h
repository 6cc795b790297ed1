#pragma once

#include "assessment/curve_band_window.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/heterogeneous_command.h"
#include "assessment/heterogeneous_exposure.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <thread>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace orbela {

class FilteredLineEdit;
class HeterogeneousGroup;
class PosteriorPanel;
class StringGrid;

// The dose of an observation with the calibration curve's own uncertainty: Merkle's limits, the
// delta method and the main window's Poisson limits side by side, the curve's band in a chart;
// for a distribution, Dolphin's partial-body estimate beside them.
// It copies the main window's curve, covariance and observation, and never writes them back.
class CurveUncertaintyWindow : public CurveBandWindowOf<UncertaintyResult>
{
    Q_OBJECT

public:
    explicit CurveUncertaintyWindow(const QString &mainCaption);
    ~CurveUncertaintyWindow() override;

    // Opens the window from the main window `opener` on its fields, after the opener's check;
    // nullptr when it refused (it said why through `mainUi`).
    static CurveUncertaintyWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    CurveUncertaintyFields fields();

    QPushButton *CountButton = nullptr;
    FilteredLineEdit *Aberrations = nullptr;
    FilteredLineEdit *Cells = nullptr;
    StringGrid *Distribution = nullptr;
    FilteredLineEdit *ExposureTime = nullptr;
    FilteredLineEdit *LesionLifetime = nullptr;
    QLineEdit *Dose = nullptr;
    QLineEdit *ScaleResult = nullptr;
    QLineEdit *DispersionIndex = nullptr;
    QLineEdit *UValue = nullptr;
    FilteredLineEdit *MeanLethalDose = nullptr;
    QLineEdit *IrradiatedCells = nullptr;
    QTableWidget *PartialBody = nullptr;
    QPlainTextEdit *PartialBodyNotes = nullptr;
    HeterogeneousGroup *Heterogeneous = nullptr; // the fit of two doses to the distribution
    PosteriorPanel *Posterior = nullptr; // the dose's posterior, after the Count

    // Whether the two-dose fit of the last Count is still being computed on its thread.
    bool heterogeneousFitPending() const { return m_fitPending; }

protected:
    QWidget *firstInput() override;
    bool count() override;
    std::optional<UncertaintyResult> countCommand() override;
    void writeReport(ReportView &report) override;
    // The main window's curve and observation taken; a kept curve takes the main window's
    // observation.
    void showMainCurve(const MainFields &main) override;
    void keepOver(const MainFields &main) override;
    void curveReplaced(const std::string &note) override;
    void clearFields() override;
    void dropResults() override;

private:
    // The two-dose fit off the window's thread; its outcome shown by takeHeterogeneousFit if it
    // is still the last Count's.
    void startHeterogeneousFit(const HeterogeneousInput &input);
    void takeHeterogeneousFit(unsigned generation);
    void stopHeterogeneousFit();

    std::unique_ptr<TextField> m_partialBodyNotes;
    std::unique_ptr<Grid> m_partialBody;
    std::optional<HeterogeneousOutcome> m_heterogeneous; // its fit of two doses
    std::thread m_fitWorker;
    unsigned m_fitGeneration = 0; // of the last Count; a fit of an earlier one is dropped
    bool m_fitPending = false;
    std::optional<HeterogeneousOutcome> m_fitDone; // the worker's outcome, read after its join
};

} // namespace orbela
