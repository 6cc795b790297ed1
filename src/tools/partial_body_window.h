#pragma once

#include "calibration/main_fields.h"
#include "tools/partial_body.h"
#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orbela {

class FilteredLineEdit;
class StringGrid;

// The partial-body exposure window: the distribution of aberrations among the scored cells, D0,
// the statistics with the u-test, and the results of Dolphin's method. It works on the main
// window's fields, which it is given when it opens.
class TForm3 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm3(MainFields main, CommandUi &mainUi, const QString &mainCaption);
    ~TForm3() override;

    // Opens the window from the main window `opener` on its fields, after the opener's checks;
    // nullptr when a check refused (it said why through `mainUi`).
    static TForm3 *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    PbeFields fields();

    // Handlers.
    void BitBtn1Click(); // Close
    void BitBtn5Click(); // Minimized
    void BitBtn2Click(); // Clear
    void BitBtn3Click(); // View report
    void BitBtn4Click(); // Count

    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "PBE - partial body exposure"
    QGroupBox *GroupBox2 = nullptr; // statistics
    QGroupBox *GroupBox3 = nullptr; // "Results"
    StringGrid *StringGrid1 = nullptr;
    FilteredLineEdit *Edit19 = nullptr; // D0
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit18 = nullptr;
    QLineEdit *Edit11 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit2 = nullptr; // total cells, not displayed
    QLineEdit *Edit23 = nullptr;
    QLineEdit *Edit14 = nullptr;
    QLineEdit *Edit21 = nullptr;
    QLineEdit *Edit16 = nullptr;
    QLineEdit *Edit10 = nullptr;
    QLineEdit *Edit6 = nullptr;
    QLineEdit *Edit17 = nullptr;

    // The state of the yield search.
    std::size_t candidatePosition = 0;
    bool dolphinApplies = true;

private:
    MainFields m_main;
    CommandUi &m_mainUi;
    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<VisibilityFlag> m_results;
    std::unique_ptr<WindowCommandUi> m_ui;
};

} // namespace orbela
