#pragma once

#include "tools/odds_ratio.h"
#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;

namespace orbela {

class FilteredLineEdit;
class ZoomChartView;

// The odds-ratio window: the chance of the observed count at zero dose and at a suspected dose,
// their ratio, and the chance of the count over dose.
class TForm8 : public SecondaryWindow
{
    Q_OBJECT

public:
    explicit TForm8(const QString &mainCaption);
    ~TForm8() override;

    // Opens the window from the main window `opener` on its fields, after the opener's checks;
    // nullptr when a check refused (it said why through `mainUi`).
    static TForm8 *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    OddsRatioFields fields();

    void BitBtn1Click(); // Count
    void Button1Click(); // the probability distribution, at the end of every Count
    void BitBtn2Click(); // Close
    void BitBtn5Click(); // Minimized
    void BitBtn3Click(); // Clear
    void BitBtn4Click(); // View report

    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *Button1 = nullptr; // not shown
    QGroupBox *GroupBox1 = nullptr; // "Odds ratio"
    QGroupBox *GroupBox2 = nullptr; // the copied observation, not shown
    QLabel *Label1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label23 = nullptr;
    QLabel *Label24 = nullptr;
    QLabel *Label25 = nullptr;
    std::array<QLineEdit *, 16> edits {}; // Edit1 .. Edit15 at their numbers; the gaps unused
    FilteredLineEdit *Edit13 = nullptr;
    ZoomChartView *Chart2 = nullptr;
    QLineSeries *Series2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::string m_mainCaption;
    std::array<std::unique_ptr<LineEditField>, 16> m_fields;
    std::unique_ptr<ChartSeriesField> m_series;
    std::unique_ptr<WindowCommandUi> m_ui;
};

} // namespace orbela
