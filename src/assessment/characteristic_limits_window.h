#pragma once

#include "assessment/characteristic_limits.h"
#include "assessment/tool_window.h"
#include "widgets/widget_fields.h"

#include <memory>

class QLineEdit;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QValueAxis;

namespace orbela {

class FilteredLineEdit;
class ZoomChartView;

// The decision threshold and the detection limit against the background, for each number of
// cells, as counts and as doses on the main window's curve, and the test of its observation.
class CharacteristicLimitsWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit CharacteristicLimitsWindow(const QString &mainCaption);
    ~CharacteristicLimitsWindow() override;

    // Opens the window from the main window `opener` on its fields, after the opener's check;
    // nullptr when it refused (it said why through `mainUi`).
    static CharacteristicLimitsWindow *openFrom(QWidget *opener, MainFields main,
                                                CommandUi &mainUi);

    CharacteristicLimitsFields fields();

    QPushButton *CountButton = nullptr;
    QRadioButton *ControlOption = nullptr;
    QRadioButton *RateOption = nullptr;
    QLineEdit *CoefficientC = nullptr; // the copied curve, read only
    QLineEdit *CoefficientB = nullptr;
    QLineEdit *CoefficientA = nullptr;
    QPushButton *OpenCurveFileButton = nullptr;
    FilteredLineEdit *ControlAberrations = nullptr;
    FilteredLineEdit *ControlCells = nullptr;
    FilteredLineEdit *BackgroundRate = nullptr;
    FilteredLineEdit *Alpha = nullptr;
    FilteredLineEdit *Beta = nullptr;
    QLineEdit *CellNumbers = nullptr;
    QLineEdit *ObservedAberrations = nullptr; // the copied observation, not shown
    QLineEdit *ObservedCells = nullptr;
    QTableWidget *Table = nullptr;
    QLineEdit *Verdict = nullptr;
    ZoomChartView *Chart = nullptr;
    QLineSeries *MinimumDoseSeries = nullptr;
    QLineSeries *DetectionDoseSeries = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;

private:
    void showBackgroundChoice();
    void openCurveFile();
    void fitChartToResults();

    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<FlagField> m_useRate;
    std::unique_ptr<Grid> m_table;
    QLogValueAxis *m_cellAxis = nullptr;
    QValueAxis *m_doseAxis = nullptr;
};

} // namespace orbela
