// The report window and "View report": the lines as the main report writes them, saving as RTF
// and opening back, plain text, printing, and the window that takes input again on close.
#include "app/main_window.h"
#include "reports/main_report.h"
#include "reports/report_window.h"
#include "support/printed_pdf.h"
#include "support/read_document.h"
#include "support/unprivileged.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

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
              "Rich Text Format *.rtf|*.rtf|PDF (*.pdf)|*.pdf|OpenDocument Text (*.odt)|*.odt|All "
              "files |*.*|Text file *.txt|*.txt|Excel file *.xls|*.xls");
    EXPECT_EQ(dialogs.saveDialogs[0].defaultExtension, "rtf");
    EXPECT_EQ(dialogs.openDialogs.back().filter, "All files|*.*");
    EXPECT_TRUE(dialogs.errors.empty());
}

enum class Saved { Nothing, Rtf, Pdf, Odt };

// What a saved file is, by its first bytes (an ODT is a zip whose first member names its type).
Saved savedFormat(const QString &path)
{
    if (!QFileInfo::exists(path))
        return Saved::Nothing;
    const std::string bytes = readBytes(path);
    if (bytes.starts_with("{\\rtf"))
        return Saved::Rtf;
    if (bytes.starts_with("%PDF-"))
        return Saved::Pdf;
    if (bytes.starts_with("PK") && bytes.find("application/vnd.oasis.opendocument.text") == 38)
        return Saved::Odt;
    return Saved::Nothing;
}

// A line's words separated by single blanks: a PDF's text has no tabs, only their gaps.
std::string lineWords(const std::string &line)
{
    return words(QString::fromStdString(line)).toStdString();
}

// The filters of the save dialog, in its order.
constexpr int kRtfFilter = 0, kPdfFilter = 1, kOdtFilter = 2, kAllFilesFilter = 3;

// The filter chosen says what is written, and the extension it adds to a bare name; under "All
// files" the name's extension does. A PDF and an ODT read back as the window's lines: the PDF's
// text line for line as pdftotext extracts it, on A4 pages inside the margins, its fonts
// embedded; the ODT's paragraphs exactly, tabs and blanks included.
TEST_F(ReportWindow, SavesPdfAndOdtThatReadBackAsTheWindowsText)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    ASSERT_GT(lines.size(), 30u);
    struct Case
    {
        int filter;
        const char *typed, *saved;
        Saved format;
    } cases[] = {
        {kPdfFilter, "report", "report.pdf", Saved::Pdf},
        {kOdtFilter, "report", "report.odt", Saved::Odt},
        {kPdfFilter, "Report.PDF", "Report.PDF", Saved::Pdf},
        {kAllFilesFilter, "any.odt", "any.odt", Saved::Odt},
        {kAllFilesFilter, "any.pdf", "any.pdf", Saved::Pdf},
        {kAllFilesFilter, "any.doc", "any.doc", Saved::Rtf},
        {kRtfFilter, "report", "report.rtf", Saved::Rtf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.saveFilterAnswers.push_back(c.filter);
        dialogs.saveAnswers.push_back(file(c.typed));
        report->SpeedButton2->click();
        const QString saved = file(c.saved);
        ASSERT_EQ(savedFormat(saved), c.format);
        if (c.format == Saved::Pdf) {
            std::vector<std::string> text;
            for (const QString &line :
                 poppler("pdftotext",
                         {QStringLiteral("-layout"), QStringLiteral("-nopgbrk"), saved,
                          QStringLiteral("-")})
                     .split(QLatin1Char('\n')))
                text.push_back(lineWords(line.toStdString()));
            std::vector<std::string> expected;
            for (const auto &line : lines)
                expected.push_back(lineWords(line));
            text.resize(std::min(text.size(), expected.size() + 1));
            expected.push_back(""); // pdftotext ends the last line
            EXPECT_EQ(text, expected);

            EXPECT_TRUE(poppler("pdfinfo", {saved}).contains(QStringLiteral("(A4)")));
            const QStringList fonts
                = poppler("pdffonts", {saved}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(fonts.size(), 3); // the heading, its rule and a font at least
            for (const QString &font : fonts.mid(2)) {
                EXPECT_TRUE(font.startsWith(QStringLiteral("LiberationMono"))
                            || font.contains(QStringLiteral("+LiberationMono")))
                    << font.toStdString();
                EXPECT_EQ(font.split(QLatin1Char(' '), Qt::SkipEmptyParts).at(4), "yes")
                    << "not embedded: " << font.toStdString();
            }
            // Every word inside margins of 2 cm (56.7 pt) on the A4 page of 595 x 842 pt.
            const QString boxes
                = poppler("pdftotext", {QStringLiteral("-bbox"), saved, QStringLiteral("-")});
            const QRegularExpression word(
                QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                               "yMax=\"([\\d.]+)\""));
            int seen = 0;
            for (auto it = word.globalMatch(boxes); it.hasNext(); ++seen) {
                const auto m = it.next();
                EXPECT_GE(m.captured(1).toDouble(), 56);
                EXPECT_GE(m.captured(2).toDouble(), 56);
                EXPECT_LE(m.captured(3).toDouble(), 595.3 - 56);
                EXPECT_LE(m.captured(4).toDouble(), 841.9 - 56);
            }
            EXPECT_GT(seen, 100);
        } else if (c.format == Saved::Odt) {
            const auto odt = readDocument("odt", saved.toStdString());
            ASSERT_TRUE(odt.is_object());
            EXPECT_EQ(odt["lines"].get<std::vector<std::string>>(), lines);
        } else {
            dialogs.openAnswers.push_back(saved);
            report->SpeedButton1->click();
            EXPECT_EQ(report->report().lines(), lines);
        }
    }
    ASSERT_FALSE(dialogs.saveDialogs.empty());
    EXPECT_EQ(dialogs.saveDialogs[0].filterExtensions,
              (std::vector<std::string> {"rtf", "pdf", "odt"}));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.errors.empty());
}

// A name whose extension is another format's than the filter's asks which is meant, and writes
// that one under the name as typed, or nothing.
TEST_F(ReportWindow, AnExtensionThatContradictsTheFilterAsksWhichFormatIsMeant)
{
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    struct Case
    {
        int filter;
        const char *name;
        int answer;
        Saved format;
        const char *question;
    } cases[] = {
        {kPdfFilter, "a.odt", 0, Saved::Pdf,
         "The name \"a.odt\" is that of an OpenDocument Text file, but the type chosen is PDF."},
        {kPdfFilter, "b.odt", 1, Saved::Odt, nullptr},
        {kPdfFilter, "c.odt", 2, Saved::Nothing, nullptr},
        {kOdtFilter, "d.rtf", 1, Saved::Rtf,
         "The name \"d.rtf\" is that of a Rich Text Format file, but the type chosen is "
         "OpenDocument Text."},
        {kRtfFilter, "e.pdf", 0, Saved::Rtf, nullptr},
        {kRtfFilter, "f.pdf", 1, Saved::Pdf, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.questions.clear();
        dialogs.saveFilterAnswers.push_back(c.filter);
        dialogs.saveAnswers.push_back(file(c.name));
        dialogs.choiceAnswers.push_back(c.answer);
        report->SpeedButton2->click();
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0].second.size(), 3);
        EXPECT_EQ(dialogs.questions[0].second.last(), "Cancel");
        if (c.question) {
            EXPECT_TRUE(dialogs.questions[0].first.startsWith(QString::fromUtf8(c.question)))
                << dialogs.questions[0].first.toStdString();
        }
        EXPECT_EQ(savedFormat(file(c.name)), c.format);
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

// Every format is saved atomically: what the save refuses, it refuses in each, naming the file,
// and the file stays as it was.
TEST_F(ReportWindow, EveryFormatRefusesWhatTheAtomicSaveRefuses)
{
    if (ranAsUnprivilegedUser())
        return;
    TForm2 *report = viewReportAfterTypicalRun();
    ASSERT_NE(report, nullptr);
    const std::pair<int, const char *> formats[]
        = {{kRtfFilter, "rtf"}, {kPdfFilter, "pdf"}, {kOdtFilter, "odt"}};
    for (const auto &[filter, extension] : formats) {
        const QString fifo = file("fifo.") + QLatin1String(extension);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString readOnly = file("read-only.") + QLatin1String(extension);
        std::ofstream(readOnly.toStdString()) << "kept";
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
        for (const QString &target : {fifo, readOnly}) {
            SCOPED_TRACE(target.toStdString());
            dialogs.errors.clear();
            dialogs.saveFilterAnswers.push_back(filter);
            dialogs.saveAnswers.push_back(target);
            report->SpeedButton2->click();
            ASSERT_EQ(dialogs.errors.size(), 1u);
            EXPECT_TRUE(dialogs.errors[0].contains(target)) << dialogs.errors[0].toStdString();
        }
        EXPECT_FALSE(QFileInfo(fifo).isFile());
        EXPECT_EQ(readBytes(readOnly), "kept");
    }
    EXPECT_TRUE(report->isEnabled());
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
