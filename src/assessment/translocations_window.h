#pragma once

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "assessment/tool_window.h"
#include "assessment/translocations_command.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QValueAxis;

namespace orbela {

class FilteredLineEdit;
class ZoomChartView;

// The dose from stable translocations scored by FISH in painted chromosomes: the genome factor,
// the expected background, the full-genome yield and the dose with Merkle's and the delta
// method's limits on a full-genome curve, the curve's band in a chart. It copies the main
// window's curve (with its fit's covariance) and never writes it back.
class TranslocationsWindow : public ToolWindow
{
    Q_OBJECT

public:
    // Opens the window from the main window `opener` on its fields. It needs no curve there: a
    // published one can be typed.
    static TranslocationsWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    // The main window's curve over the one shown, its results gone.
    void takeMainCurve(const MainFields &main);
    // A window that kept what was typed, reopened: the note where its curve is not the main
    // window's fit.
    void keptOver(const MainFields &main);
    void forgetResults();
    // The last Count's evaluation, while its results are shown.
    const std::optional<TranslocationsResult> &shown() const { return m_shown; }
    TranslocationsFields fields();

    explicit TranslocationsWindow(const QString &mainCaption);
    ~TranslocationsWindow() override;

    QPushButton *CountButton = nullptr;
    QLineEdit *Colour1 = nullptr;
    QLineEdit *Colour2 = nullptr;
    QLineEdit *Colour3 = nullptr;
    QComboBox *SexChoice = nullptr;
    QComboBox *DnaTableChoice = nullptr;
    QRadioButton *PaintedOption = nullptr;
    QRadioButton *TypedOption = nullptr;
    FilteredLineEdit *GenomeFactor = nullptr;
    QComboBox *BackgroundChoice = nullptr;
    FilteredLineEdit *BackgroundRate = nullptr;
    FilteredLineEdit *BackgroundSd = nullptr;
    FilteredLineEdit *Age = nullptr;
    QCheckBox *Smoker = nullptr;
    CurveGroup *Curve = nullptr; // the full-genome curve
    FilteredLineEdit *Translocations = nullptr;
    FilteredLineEdit *Cells = nullptr;
    QLineEdit *FactorResult = nullptr;
    QLineEdit *CellEquivalents = nullptr;
    QLineEdit *BackgroundResult = nullptr;
    QLineEdit *Yield = nullptr;
    QLineEdit *Dose = nullptr;
    QTableWidget *Methods = nullptr;
    QPlainTextEdit *Notes = nullptr;
    QComboBox *ChartLevel = nullptr;
    ZoomChartView *Chart = nullptr;
    CurveBandChart Band; // the chart's axes and series

protected:
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;
    void showEvent(QShowEvent *event) override;

private:
    void showChoices();
    void chartLevelChanged();
    // "Open curve file...": the file's curve, used as stored, over the one shown.
    void openCurveFile();
    void fitChartToResults();

    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<TextField> m_sex, m_dnaTable, m_background, m_chartLevel, m_notes;
    std::unique_ptr<FlagField> m_typedFactor, m_smoker;
    std::unique_ptr<Grid> m_methods;
    std::optional<TranslocationsResult> m_shown;
};

} // namespace orbela
