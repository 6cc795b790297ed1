#pragma once

#include "assessment/curve_comparison.h"
#include "assessment/tool_window.h"
#include "calibration/cell_distributions.h"
#include "calibration/main_fields.h"

#include <memory>
#include <optional>
#include <vector>

class QChart;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QScatterSeries;
class QTableWidget;
class QValueAxis;

namespace orbela {

class CurveGroup;
class ZoomChartView;

// The file dialogs' filters: the distributions' CSV and the curve file.
inline const char *const kDistributionsFilter = "Distributions *.csv|*.csv|All files *.*|*";
inline const char *const kCurveFilter = "Curve file *.orbela-curve|*.orbela-curve|All files *.*|*";

// The calibration from cell distributions: a table of doses with their cells with 0, 1, 2, ...
// aberrations, each dose's dispersion index and u-test, the curve fitted by one of four
// quasi-likelihood fits with its covariance, a chart of the curve with its band and one of DI
// against dose, and a curve compared with another. "Fit" is the window's Count.
class CellDistributionsWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit CellDistributionsWindow(const QString &mainCaption);
    ~CellDistributionsWindow() override;

    // Opens the window; "Send totals to the main window" writes into `main`.
    static CellDistributionsWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    // The last fit's evaluation while its results are shown; the comparison's likewise.
    const std::optional<DistributionFit> &shown() const { return m_fit; }
    const std::optional<CurveComparison> &comparison() const { return m_comparison; }

    // The distributions as the table holds them; a cell that is not a count is a message
    // naming it, and none.
    std::optional<std::vector<DoseDistribution>> readDistributions();
    // Writes distributions into the table (rows and class columns as they need).
    void showDistributions(const std::vector<DoseDistribution> &doses);

    void addRowsClick();
    void distributionsEdited();
    void openDistributionsClick();
    void saveDistributionsClick();
    void saveCurveClick();
    void sendTotalsClick();
    void compareClick();
    void openComparisonCurve();
    // Pastes tab- or comma-separated rows at the current cell, adding rows and classes.
    void pasteIntoTable(const QString &text);

    QTableWidget *Distributions = nullptr; // column 0 the dose, column k + 1 cells with k
    QPushButton *AddRowsButton = nullptr;
    QPushButton *OpenDistributionsButton = nullptr;
    QPushButton *SaveDistributionsButton = nullptr;
    QComboBox *FormChoice = nullptr;
    QComboBox *FitChoice = nullptr;
    QComboBox *AssayChoice = nullptr; // the curve file's assay
    QPushButton *FitButton = nullptr;
    QPushButton *SaveCurveButton = nullptr;
    QPushButton *SendTotalsButton = nullptr;
    QTableWidget *DoseTable = nullptr; // dose, N, X, yield, variance, DI, u
    QTableWidget *Coefficients = nullptr; // c, b, a: estimate, standard error
    QTableWidget *Covariance = nullptr; // 3 x 3
    QLineEdit *DispersionResult = nullptr;
    QLineEdit *DispersionApplied = nullptr;
    QLineEdit *ChiSquare = nullptr;
    QLineEdit *DegreesOfFreedom = nullptr;
    QLineEdit *PValue = nullptr;
    QLineEdit *TrendResult = nullptr;
    QPlainTextEdit *Notes = nullptr;
    ZoomChartView *CurveChart = nullptr;
    ZoomChartView *DispersionChart = nullptr;
    CurveGroup *Comparison = nullptr;
    QLineEdit *CompareYields = nullptr;
    QPushButton *CompareButton = nullptr;
    QLineEdit *WaldResult = nullptr;
    QTableWidget *ComparisonTable = nullptr; // yield, dose, dose with the other curve

protected:
    void showEvent(QShowEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureClassColumns(int classes);
    void growAsTyped();
    void showFit();
    void drawCharts();
    void clearResults();
    std::optional<CurveFile> comparisonCurve();
    CurveAssay assay() const;

    std::string m_mainCaption;
    std::optional<MainFields> m_main;
    std::optional<DistributionFit> m_fit;
    std::vector<DoseDistribution> m_fitted; // the distributions of m_fit
    std::optional<CurveComparison> m_comparison;
    CurveCovarianceKind m_comparisonKind = CurveCovarianceKind::Full;
    std::optional<CurveAssay> m_comparisonAssay; // of the curve file opened, none for a typed one
    bool m_growing = false;

    QChart *m_curveChart = nullptr, *m_diChart = nullptr;
    QValueAxis *m_curveX = nullptr, *m_curveY = nullptr, *m_diX = nullptr, *m_diY = nullptr;
    QLineSeries *m_curve = nullptr, *m_bandUpper = nullptr, *m_bandLower = nullptr;
    QScatterSeries *m_observed = nullptr;
    std::vector<QLineSeries *> m_errorBars; // one a dose: a line has no gaps
    QScatterSeries *m_di = nullptr;
    QLineSeries *m_trend = nullptr, *m_poissonLine = nullptr;
};

} // namespace orbela
