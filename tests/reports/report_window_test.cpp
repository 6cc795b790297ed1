// The report window and "View report": the lines as the main report writes them, saving as RTF
// and opening back, plain text, printing, and the window that takes input again on close.
#include "app/main_window.h"
#include "reports/main_report.h"
#include "reports/report_window.h"
#include "support/printed_pdf.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <iterator>

namespace orbela::test {
namespace {

std::string readBytes(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReportWindow : public WindowTest
{
protected:
    // The typical run: load the example, fit, count 100 aberrations in 500 cells, view the report.
    TForm2 *viewReportAfterTypicalRun(const QString &dataFile
                                      = QStringLiteral(ORBELA_EXAMPLES_DIR
                                                       "/calibration-example.dat"))
    {
        TForm1 &w = mainWindow();
        dialogs.openAnswers.push_back(dataFile);
        w.SpeedButton1->click();
        w.Button4->click();
        w.Edit4->setText("100");
        w.Edit5->setText("500");
        w.Button3->click();
        w.View1->trigger();
        return existingWindowAs<TForm2>(WindowKind::Report);
    }

    QString file(const char *name) const { return directory.filePath(QLatin1String(name)); }
    QTemporaryDir directory;
};

TEST_F(ReportWindow, ViewReportShowsTheMainReportAndDisablesTheMainWindow)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    TForm1 &w = mainWindow();
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(report->isVisible());

    ReportText expected;
    MainFields main = w.fields();
    MainReport(main).write(w.captions(), expected);
    EXPECT_EQ(report->report().lines(), expected.lines());
    EXPECT_EQ(report->RichEdit1->toPlainText().toStdString() + "\n", expected.text());
    const auto lines = report->report().lines();
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "ORBELA - Brevimark");
    EXPECT_EQ(lines[3], "\tFile Name: " ORBELA_EXAMPLES_DIR "/calibration-example.dat");
    EXPECT_EQ(lines.back(), "  Level of significance = 5%   : 7.8147");

    // Viewing again (after closing) gives the same text, not twice the text.
    report->SpeedButton4->click();
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
    EXPECT_TRUE(w.isEnabled());
    w.View1->trigger();
    TForm2 *again = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->report().lines(), expected.lines());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ReportWindow, LooksAsDesigned)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "ORBELA - Brevimark");
    EXPECT_EQ(report->size(), QSize(520, 539));
    EXPECT_TRUE(report->windowFlags() & Qt::WindowMinimizeButtonHint);
    // It grows for the wide tables of a report, the view with it, and can be maximized.
    EXPECT_TRUE(report->windowFlags() & Qt::WindowMaximizeButtonHint);
    report->resize(760, 580);
    processEvents();
    EXPECT_EQ(report->size(), QSize(760, 580));
    EXPECT_EQ(report->RichEdit1->width(), 760);
    EXPECT_EQ(report->RichEdit1->geometry().bottom(), 579);
    EXPECT_EQ(report->ToolBar1->width(), 760);
    EXPECT_EQ(report->SpeedButton1->toolTip(), "Open report");
    EXPECT_EQ(report->SpeedButton2->toolTip(), "Save report as...");
    EXPECT_EQ(report->SpeedButton3->toolTip(), "Print report");
    EXPECT_EQ(report->SpeedButton4->toolTip(), "Close report");
    EXPECT_EQ(report->SpeedButton4->text(), "Close");
    EXPECT_TRUE(report->RichEdit1->isReadOnly());
    EXPECT_EQ(report->RichEdit1->font().pixelSize(), 19);
    EXPECT_EQ(QFontInfo(report->RichEdit1->font()).family(), "Liberation Mono");
    EXPECT_EQ(report->RichEdit1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(report->RichEdit1->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(ReportWindow, SavesRtfWhateverTheExtensionAndOpensItBack)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    // A name without an extension gets ".rtf" from the save dialog.
    const std::pair<const char *, const char *> names[] = {
        {"report.txt", "report.txt"}, {"report.xls", "report.xls"}, {"untitled", "untitled.rtf"}};
    for (const auto &[name, savedName] : names) {
        SCOPED_TRACE(name);
        dialogs.saveAnswers.push_back(file(name));
        report->SpeedButton2->click();
        const QString saved = file(savedName);
        EXPECT_EQ(QFileInfo::exists(file(name)), std::string(name) == savedName);
        EXPECT_EQ(readBytes(saved).substr(0, 5), "{\\rtf");
        dialogs.openAnswers.push_back(saved);
        report->SpeedButton1->click();
        EXPECT_EQ(report->report().lines(), lines);
    }
    ASSERT_FALSE(dialogs.saveDialogs.empty());
    // Rich Text Format first, and the extension it gets when none is typed, so that a word
    // processor opens the file as what it is.
    EXPECT_EQ(dialogs.saveDialogs[0].filter,
              "Rich Text Format *.rtf|*.rtf|All files |*.*|Text file *.txt|*.txt|Excel file "
              "*.xls|*.xls");
    EXPECT_EQ(dialogs.saveDialogs[0].defaultExtension, "rtf");
    EXPECT_EQ(dialogs.openDialogs.back().filter, "All files|*.*");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ReportWindow, OpensPlainTextAndAFailedOpenLeavesTheViewEmpty)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    std::ofstream(file("plain.txt").toStdString(), std::ios::binary) << "a\tb\r\n\tc\n";
    dialogs.openAnswers.push_back(file("plain.txt"));
    report->SpeedButton1->click();
    EXPECT_EQ(report->report().lines(), (std::vector<std::string> {"a\tb", "\tc"}));

    dialogs.openAnswers.push_back(file("missing.rtf"));
    report->SpeedButton1->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(report->report().lines().empty());
    EXPECT_TRUE(report->RichEdit1->toPlainText().isEmpty());
    EXPECT_TRUE(report->isEnabled());
}

TEST_F(ReportWindow, PrintsOneJobTitledReport)
{
    // The report holds the data file's path, and a long one wraps inside a word on paper: the
    // data come from a copy in a short folder of its own, wherever the checkout lies.
    QTemporaryDir shortFolder(QStringLiteral("/tmp/orbela-XXXXXX"));
    ASSERT_TRUE(shortFolder.isValid());
    const QString data = shortFolder.filePath(QStringLiteral("c.dat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"), data));
    TForm2 *report = viewReportAfterTypicalRun(data);
    ASSERT_NE(report, nullptr);
    dialogs.printFile = file("report.pdf");
    dialogs.printAnswers = {false, true};
    report->SpeedButton3->click();
    EXPECT_FALSE(QFileInfo::exists(file("report.pdf")));
    report->SpeedButton3->click();
    const std::string pdf = readBytes(file("report.pdf"));
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    EXPECT_NE(pdf.find("/Type /Page"), std::string::npos);
    ASSERT_EQ(dialogs.printJobNames.size(), 2u);
    EXPECT_EQ(dialogs.printJobNames[1], "report");
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_TRUE(report->RichEdit1->toPlainText().contains(data));
    EXPECT_EQ(words(pdfText(file("report.pdf"))).toStdString(),
              words(report->RichEdit1->toPlainText()).toStdString());
}

TEST_F(ReportWindow, ALongReportPrintsReadablyOverSeveralPages)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    report->clear();
    for (int i = 1; i <= 150; ++i)
        report->addLine("\tLine " + std::to_string(i) + " of the report");
    dialogs.printFile = file("long.pdf");
    dialogs.printAnswers = {true};
    report->SpeedButton3->click();
    // The view's 19-pixel Courier keeps its size on paper: some 40 lines to a page.
    const int pages = pdfPages(file("long.pdf"));
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 5);
    const QString printed = pdfText(file("long.pdf"));
    EXPECT_TRUE(printed.contains(QStringLiteral("Line 150 of the report"))) << "nothing cut off";
}

TEST_F(ReportWindow, NegativeVarianceShowsTheErrorAndChangesNothing)
{
    TForm1 &w = mainWindow();
    w.fit.VarA = -1;
    w.View1->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
    EXPECT_TRUE(w.isEnabled());
}

} // namespace
} // namespace orbela::test
