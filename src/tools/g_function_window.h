#pragma once

#include "calibration/main_fields.h"
#include "tools/g_function.h"
#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <array>
#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace orbela {

class FilteredLineEdit;

// The G-function window: exposure time and lifetime of breaks, the corrected coefficients, and
// the dose with and without the correction side by side.
class TForm7 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm7(MainFields main, CommandUi &mainUi, const QString &mainCaption);
    ~TForm7() override;

    // Opens the window from the main window `opener` on its fields, after the opener's checks;
    // nullptr when a check refused (it said why through `mainUi`).
    static TForm7 *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    GFunctionFields fields();

    void BitBtn1Click(); // Count
    void BitBtn2Click(); // Close
    void BitBtn5Click(); // Minimized
    void BitBtn3Click(); // Clear
    void BitBtn4Click(); // View report

    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "G-function"
    QGroupBox *GroupBox2 = nullptr; // with the G-function
    QGroupBox *GroupBox3 = nullptr; // input
    QGroupBox *GroupBox4 = nullptr; // observation
    QGroupBox *GroupBox5 = nullptr; // corrected coefficients
    QGroupBox *GroupBox6 = nullptr; // values of G
    QGroupBox *GroupBox7 = nullptr; // without the G-function
    QLineEdit *Edit1 = nullptr; // the saved coefficients, not shown
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    FilteredLineEdit *Edit4 = nullptr; // t
    FilteredLineEdit *Edit5 = nullptr; // t0
    QLineEdit *Edit6 = nullptr; // x
    QLineEdit *Edit7 = nullptr; // G(x)
    QLineEdit *Edit8 = nullptr; // the corrected c, b, a
    QLineEdit *Edit9 = nullptr;
    QLineEdit *Edit10 = nullptr;
    QLineEdit *Edit11 = nullptr; // the copied observation
    QLineEdit *Edit12 = nullptr;
    QLineEdit *Edit13 = nullptr; // the dose with the G-function and its limits
    QLineEdit *Edit14 = nullptr;
    QLineEdit *Edit15 = nullptr;
    QLineEdit *Edit16 = nullptr; // the dose without it and its limits
    QLineEdit *Edit17 = nullptr;
    QLineEdit *Edit18 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    MainFields m_main;
    CommandUi &m_mainUi;
    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<WindowCommandUi> m_ui;
};

} // namespace orbela
