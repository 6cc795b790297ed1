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
    QLineEdit *Edit1 = nullptr; // the copied c, b, a, not shown
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr; // observed per 1000 cells, in the first chance's sentence
    QLineEdit *Edit5 = nullptr; // the chance under the observed frequency
    QLineEdit *Edit6 = nullptr; // the odds ratio
    QLineEdit *Edit7 = nullptr; // observed per 1000 cells, at opening
    QLineEdit *Edit8 = nullptr; // expected per 1000 cells, in the second chance's sentence
    QLineEdit *Edit11 = nullptr; // the copied observation, not shown
    QLineEdit *Edit12 = nullptr;
    FilteredLineEdit *Edit13 = nullptr; // the suspected dose
    QLineEdit *Edit14 = nullptr; // the chance under the suspected dose
    QLineEdit *Edit15 = nullptr; // expected per 1000 cells
    ZoomChartView *Chart2 = nullptr;
    QLineSeries *Series2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<WindowCommandUi> m_ui;
};

} // namespace orbela
