#pragma once

#include "calibration/main_fields.h"
#include "reports/main_report.h"
#include "widgets/widget_fields.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QChart;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace orbela {

class FilteredLineEdit;
class StringGrid;
class ZoomChartView;

// The main window: the calibration table and the curve on the left, the observation and the dose
// estimate on the right. Its fields are the store that every command and tool works on.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // The handles every command takes.
    MainFields fields();
    // The messages and dialogs of the main window's commands.
    CommandUi &commandUi() { return *m_ui; }

    // Handlers.
    void FormCreate();
    void FormActivate();
    void Selectfile1Click();
    void Savedataas1Click();
    void BitBtn1Click();
    void Printthisform1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Closeprogram1Click();
    void View1Click();
    void CurveUncertainty1Click();
    void CharacteristicLimits1Click();
    void Batch1Click(); // Assessment → Batch of samples...
    void Translocations1Click(); // Assessment → Translocations (FISH)...
    void Interlaboratory1Click(); // Assessment → Interlaboratory comparison...
    void Micronuclei1Click(); // Assessment → Dose from micronuclei (CBMN)...
    void MixedField1Click(); // Assessment → Mixed neutron and gamma field...
    void partialbodyexposure1Click();
    void BitBtn2Click(); // "MCELL"
    void BitBtn4Click(); // "GF"
    void BitBtn5Click(); // "OR"
    void A1Click(); // "Help about..."
    void AboutKLVR1Click(); // "About ORBELA"

    // The captions the main report copies, as the window shows them.
    MainCaptions captions() const;

    // The area below the menu bar, as printed by "Print this form".
    QWidget *ClientArea = nullptr;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;

    QMenu *File1 = nullptr;
    QMenu *Report1 = nullptr;
    QMenu *Assessment1 = nullptr;
    QAction *Batch1 = nullptr;
    QAction *Translocations1 = nullptr;
    QAction *Interlaboratory1 = nullptr;
    QAction *Micronuclei1 = nullptr;
    QAction *MixedField1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Selectfile1 = nullptr;
    QAction *Savedataas1 = nullptr;
    QAction *Closeprogram1 = nullptr;
    QAction *View1 = nullptr;
    QAction *Printthisform1 = nullptr;
    QAction *CurveUncertainty1 = nullptr;
    QAction *CharacteristicLimits1 = nullptr;
    QAction *A1 = nullptr;
    QAction *AboutKLVR1 = nullptr;

    QFrame *Panel1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *Panel4 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;

    QLabel *Label1 = nullptr; // "c ="
    QLabel *Label2 = nullptr; // "b ="
    QLabel *Label3 = nullptr; // "a ="
    QLabel *Label5 = nullptr; // the curve
    QLabel *Label6 = nullptr; // "where D is the dose"
    QLabel *Label8 = nullptr; // aberrations observed
    QLabel *Label10 = nullptr; // cells scored
    QLabel *Label11 = nullptr; // estimated dose
    QLabel *Label12 = nullptr; // lower dose limit
    QLabel *Label13 = nullptr; // upper dose limit
    QLabel *Label14 = nullptr; // aberrations per cell
    QLabel *Label15 = nullptr; // lower count limit
    QLabel *Label16 = nullptr; // upper count limit

    FilteredLineEdit *Edit1 = nullptr;
    FilteredLineEdit *Edit2 = nullptr;
    FilteredLineEdit *Edit3 = nullptr;
    FilteredLineEdit *Edit4 = nullptr;
    FilteredLineEdit *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr;
    QLineEdit *Edit7 = nullptr;
    QLineEdit *Edit8 = nullptr;
    QLineEdit *Edit9 = nullptr;
    QLineEdit *Edit10 = nullptr;
    QLineEdit *Edit11 = nullptr;
    QLineEdit *Edit12 = nullptr;

    QPushButton *Button1 = nullptr; // the yield step, never shown
    QPushButton *Button2 = nullptr; // the dose step, never shown
    QPushButton *Button3 = nullptr; // "Count"
    QPushButton *Button4 = nullptr; // "Fit coefficients / Plot graph"

    StringGrid *StringGrid1 = nullptr;
    ZoomChartView *Chart2 = nullptr;
    QLineSeries *Series1 = nullptr;
    QLineSeries *Series2 = nullptr;
    QLineSeries *Series3 = nullptr;
    QLineSeries *Series4 = nullptr;
    QLineSeries *Series5 = nullptr;
    QLineSeries *Series6 = nullptr;
    QLineSeries *Series7 = nullptr;

    // What the fit leaves for the main report.
    FitState fit;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolBar();
    void buildMenu();
    void buildCalibrationPanel();
    void buildAberrationPanel();
    void buildChart(QWidget *parent, const QRect &geometry);
    void connectHandlers();

    WidgetFields m_fields;
    std::unique_ptr<WindowCommandUi> m_ui;
    bool m_placed = false;
};

} // namespace orbela
