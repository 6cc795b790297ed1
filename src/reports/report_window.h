#pragma once

#include "reports/report_text.h"
#include "widgets/window_lifecycle.h"

class QPlainTextEdit;
class QToolBar;
class QToolButton;

namespace orbela {

// The report window: shows a report's lines, saves them as RTF, opens a saved report, prints.
// Report writers fill it through its ReportView operations.
class TForm2 : public SecondaryWindow, public ReportView
{
    Q_OBJECT

public:
    TForm2();

    // Opens the report window from `opener`, which it disables, and clears it for a new report.
    static TForm2 *openFrom(QWidget *opener);

    // ReportView: every change shows at once.
    void clear() override;
    void addLine(const std::string &s) override;
    void appendText(const std::string &s) override;

    const ReportText &report() const { return m_report; }

    // Handlers.
    void SpeedButton1Click(); // open report
    void SpeedButton2Click(); // save report as
    void SpeedButton3Click(); // print report
    void SpeedButton4Click(); // close

    QToolBar *ToolBar1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;

private:
    void render(const ReportText &report);

    ReportText m_report;
};

// The report window, opened from `opener` (disabled while the report shows) and cleared, ready for
// a writer.

} // namespace orbela
