#pragma once

#include "calibration/main_fields.h"
#include "tools/minimum_cells.h"
#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <array>
#include <memory>

class QGroupBox;
class QLineEdit;
class QLineSeries;
class QPushButton;

namespace orbela {

class FilteredLineEdit;
class ZoomChartView;

// The minimum-number-of-cells window: a suspected dose and a number of cells, the dose limits such
// an observation would give, and the chart with the curve and the marks.
class TForm5 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm5(MainFields main, CommandUi &mainUi, McellCoefficients coefficients);
    ~TForm5() override;

    // Opens the window from the main window `opener` on its fields, after the opener's checks;
    // nullptr when a check refused (it said why through `mainUi`).
    static TForm5 *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    McellFields fields();

    void BitBtn1Click(); // Close
    void BitBtn3Click(); // Minimized
    void BitBtn4Click(); // Clear
    void BitBtn2Click(); // Count

    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    FilteredLineEdit *Edit1 = nullptr;
    FilteredLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    ZoomChartView *Chart1 = nullptr;
    QLineSeries *Series1 = nullptr;
    QLineSeries *Series2 = nullptr;
    QLineSeries *Series3 = nullptr;
    QLineSeries *Series4 = nullptr;
    QLineSeries *Series5 = nullptr;

    // The coefficients copied when the window opened.
    McellCoefficients coefficients;

private:
    MainFields m_main;
    CommandUi &m_mainUi;
    WidgetFields m_fields;
    std::unique_ptr<WindowCommandUi> m_ui;
};

} // namespace orbela
