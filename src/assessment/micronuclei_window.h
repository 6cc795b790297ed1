#pragma once

#include "assessment/curve_band_chart.h"
#include "assessment/micronuclei_command.h"
#include "assessment/tool_window.h"
#include "common/plain_fields.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace orbela {

class CurveGroup;
class StringGrid;
class ZoomChartView;

// The dose from micronuclei in binucleated cells (CBMN): the sample's distribution, its
// dispersion and u-test, the dose with the delta method's limits on the sample's own variance and
// Merkle's limits of the equivalent Poisson sample, the curve's band in a chart. It copies the
// main window's curve (with its fit's covariance) or reads a curve file, and never writes back.
class MicronucleiWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit MicronucleiWindow(const QString &mainCaption);
    ~MicronucleiWindow() override;

    // Opens the window from the main window `opener` on its fields. It needs no curve there: a
    // micronucleus curve is typed or read from a file.
    static MicronucleiWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    // What openCurveWindow does to a window that takes the main window's curve, and to one that
    // kept what was typed.
    void takeMainCurve(const MainFields &main);
    void keptOver(const MainFields &main);

    MicronucleiFields fields();
    // The last Count's evaluation, while its results are shown.
    const std::optional<MicronucleiResult> &shown() const { return m_shown; }

    QPushButton *CountButton = nullptr;
    CurveGroup *Curve = nullptr; // the curve with its covariance
    StringGrid *Distribution = nullptr;
    QLineEdit *Cells = nullptr;
    QLineEdit *Micronuclei = nullptr;
    QLineEdit *Yield = nullptr;
    QLineEdit *Variance = nullptr;
    QLineEdit *DispersionIndex = nullptr;
    QLineEdit *UValue = nullptr;
    QLineEdit *UVerdict = nullptr;
    QLineEdit *SigmaYield = nullptr;
    QLineEdit *Scale = nullptr;
    QLineEdit *Dose = nullptr;
    QTableWidget *Methods = nullptr;
    QPlainTextEdit *Notes = nullptr;
    QComboBox *ChartLevel = nullptr;
    ZoomChartView *Chart = nullptr;
    CurveBandChart Band; // the chart's axes and series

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
    void forgetResults();

    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<TextField> m_chartLevel, m_notes;
    std::unique_ptr<Grid> m_methods;
    PlainTextField m_curveFileNote; // no widget: the notes show it
    std::optional<MicronucleiResult> m_shown;
};

} // namespace orbela
