#pragma once

#include "reports/report_text.h"
#include "widgets/window_lifecycle.h"

#include <cstddef>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QTextDocument;
class QThread;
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
    void addLines(const std::vector<std::string> &lines) override;

    // A long report's view, laid out off the window's thread: the document of `lines` in the
    // view's font and tab stops, handed to `owner` at the end. `step(done)` is called every few
    // thousand lines and returns false to stop (then nullptr). Safe in any one thread at a time.
    static std::unique_ptr<QTextDocument> layOutLines(const std::vector<std::string> &lines,
                                                      QThread *owner,
                                                      const std::function<bool(std::size_t)> &step);
    // Adds `lines` to the empty report as addLines does, showing them in the document layOutLines
    // made of them.
    void addLaidOutLines(const std::vector<std::string> &lines,
                         std::unique_ptr<QTextDocument> document);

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
