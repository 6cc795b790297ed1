#pragma once

#include "assessment/posterior_command.h"
#include "widgets/widget_fields.h"

#include <QGroupBox>

#include <memory>
#include <optional>
#include <vector>

class QAreaSeries;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QTableWidget;
class QValueAxis;

namespace orbela {

class FilteredLineEdit;
class ZoomChartView;

// The dose-uncertainty window's posterior: its settings, its figures and P(D > t), and the density
// with the HPD region shaded and the thresholds marked. The window runs it after its Count.
class PosteriorPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit PosteriorPanel(QWidget *parent);
    ~PosteriorPanel() override;

    PosteriorFields fields();

    // The posterior of what the window's Count gave, into this panel and the methods table.
    void count(CurveUncertaintyFields &window, UncertaintyResult &result, CommandUi &ui);
    void clear();
    void writeReport(ReportView &report);

    FilteredLineEdit *PriorMax = nullptr;
    QLineEdit *Thresholds = nullptr;
    FilteredLineEdit *Level = nullptr;
    QTableWidget *Figures = nullptr;
    QPlainTextEdit *PosteriorNotes = nullptr;
    ZoomChartView *DensityChart = nullptr;
    QLineSeries *DensitySeries = nullptr;
    QLineSeries *HpdSeries = nullptr; // the density over the HPD region, the area's top
    QAreaSeries *HpdArea = nullptr;
    std::vector<QLineSeries *> ThresholdSeries; // one a threshold, vertical

private:
    void drawThresholds(const std::optional<PosteriorSettings> &settings, double top);
    void fitChart();

    WidgetFields m_fields;
    std::unique_ptr<TextField> m_notes;
    std::unique_ptr<Grid> m_figures;
    QValueAxis *m_doseAxis = nullptr;
    QValueAxis *m_densityAxis = nullptr;
};

} // namespace orbela
