/*
 * Shows a report in a window and lets the user open, save and print it. The text exists twice:
 * m_report holds the lines that are written and saved, and RichEdit1 shows a copy of them. render
 * brings the view up to date after a change, except in addLaidOutLines, which gives the view a
 * finished document instead. Code that changes m_report must keep the two in step, because saving
 * reads m_report while printing reads the view. Callers get the window from openFrom, which
 * empties it first.
 */
#include "reports/report_window.h"

#include "common/atomic_file.h"
#include "reports/report_documents.h"
#include "reports/rtf.h"
#include "widgets/dialog_services.h"
#include "widgets/form_printing.h"
#include "widgets/guarded.h"
#include "widgets/toolbar_icons.h"
#include "widgets/widget_builders.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace orbela {

namespace {

constexpr QSize kClientSize(520, 539);

// Kept free around the printed text, inside the printer's own margins.
constexpr double kPrintMarginCm = 1;

// The size is in pixels, so it does not vary with the screen's logical resolution. The view,
// layOutLines and printing share this font; their tab stops and line breaks agree only while they
// do.
QFont reportFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(19);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

TForm2::TForm2()
    : SecondaryWindow(WindowKind::Report, WindowFrame::Resizable, kClientSize,
                      QStringLiteral("ORBELA - Brevimark"))
{
    setObjectName(QStringLiteral("Form2"));
    // It opens at its own size, and grows (or is maximized) for a report's wide tables.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFixedHeight(29);
    layout->addWidget(ToolBar1);
    SpeedButton1 = addToolBarButton(ToolBar1, "SpeedButton1", QStringLiteral("Open report"));
    SpeedButton1->setIcon(openFileIcon());
    addToolBarGap(ToolBar1);
    SpeedButton2 = addToolBarButton(ToolBar1, "SpeedButton2", QStringLiteral("Save report as..."));
    SpeedButton2->setIcon(saveFileIcon());
    SpeedButton3 = addToolBarButton(ToolBar1, "SpeedButton3", QStringLiteral("Print report"));
    SpeedButton3->setIcon(printIcon());
    addToolBarGap(ToolBar1);
    SpeedButton4 = addToolBarButton(ToolBar1, "SpeedButton4", QStringLiteral("Close report"));
    SpeedButton4->setText(QStringLiteral("Close"));
    SpeedButton4->setAccessibleName(QStringLiteral("Close"));

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAccessibleName(QStringLiteral("Report"));
    layout->addWidget(RichEdit1, 1);
    RichEdit1->setReadOnly(true);
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RichEdit1->setFont(reportFont());
    RichEdit1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With the bar always shown, the width left for the text stays the same when a report grows
    // past the window's height, so its lines do not wrap anew.
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A stop every 8 blanks, measured in the view's font, so the font has to be set before this.
    // layOutLines repeats the same sum for its own document.
    RichEdit1->setTabStopDistance(RichEdit1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);

    connectGuarded(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connectGuarded(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connectGuarded(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connectGuarded(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
}

// Replaces the view's whole text, so each call costs as much as the report is long. Many lines
// should go through addLines, which renders once, rather than through repeated addLine calls.
void TForm2::render(const ReportText &report)
{
    QString text = QString::fromStdString(report.text());
    // Only one line end is taken off: "a\n\n" still shows an empty line below "a".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1); // the view shows no empty line after a final line end
    RichEdit1->setPlainText(text);
}

void TForm2::clear()
{
    m_report.clear();
    render(m_report);
}

void TForm2::addLine(const std::string &s)
{
    m_report.addLine(s);
    render(m_report);
}

void TForm2::addLines(const std::vector<std::string> &lines)
{
    for (const auto &line : lines)
        m_report.addLine(line);
    render(m_report);
}

std::unique_ptr<QTextDocument> TForm2::layOutLines(const std::vector<std::string> &lines,
                                                   QThread *owner,
                                                   const std::function<bool(std::size_t)> &step)
{
    constexpr std::size_t kStep = 2000;
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    // QPlainTextEdit accepts only a document with this kind of layout, so it must be in place
    // before addLaidOutLines passes the document on.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    const QFont font = reportFont();
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')) * 8);
    document->setDefaultTextOption(option);
    QTextCursor cursor(document.get());
    for (std::size_t first = 0; first < lines.size(); first += kStep) {
        QString text;
        for (std::size_t i = first; i < std::min(lines.size(), first + kStep); ++i) {
            // i counts over all the lines, not within the block, so a line end also joins one
            // block to the next and none follows the last line, as in render.
            if (i > 0)
                text += QLatin1Char('\n');
            text += QString::fromStdString(lines[i]);
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        if (!step(std::min(lines.size(), first + kStep)))
            return nullptr;
    }
    // Qt lets an object be moved only from the thread it lives in and only without a parent, so
    // the move comes last here and the parent is set later, in addLaidOutLines.
    document->moveToThread(owner);
    return document;
}

void TForm2::addLaidOutLines(const std::vector<std::string> &lines,
                             std::unique_ptr<QTextDocument> document)
{
    // The document holds nothing but these lines. If the report already has text, showing the
    // document would hide that text, so the lines are added the ordinary way, as they are when
    // there is no document.
    if (!document || !m_report.text().empty()) {
        addLines(lines);
        return;
    }
    // No render here, as the document already shows the lines. It must have been laid out from
    // these same lines, or the view and the saved file would differ.
    for (const auto &line : lines)
        m_report.addLine(line);
    // The view owns the document; one it owned before goes as this one comes.
    document->setParent(RichEdit1);
    // The tab stop belongs to the document and not to the view, so the one set in the constructor
    // goes with the old document.
    RichEdit1->setDocument(document.release());
}

void TForm2::appendText(const std::string &s)
{
    m_report.appendText(s);
    render(m_report);
}

void TForm2::SpeedButton1Click()
{
    const auto path = dialogs().openFile(this, FileDialogSpec {"All files|*.*", ""});
    if (!path)
        return;
    clear(); // stays cleared when the file cannot be read
    // encodeName gives the path in the file system's own encoding. setLines changes m_report
    // alone, so the view needs the render after it.
    m_report.setLines(loadReportFile(QFile::encodeName(*path).toStdString()));
    render(m_report);
}

namespace {

enum class ReportFormat { Rtf, Pdf, Odt };

// The save dialog's filters, in this order: RTF, PDF, ODT, then the ones that write RTF under
// another name, "All files" among them.
constexpr int kPdfFilter = 1;
constexpr int kOdtFilter = 2;
constexpr int kAllFilesFilter = 3;

// Rtf leaves the switch for the return at the end, so the function also has a result for a value
// outside the enum.
QString formatName(ReportFormat format)
{
    switch (format) {
    case ReportFormat::Pdf:
        return QStringLiteral("PDF");
    case ReportFormat::Odt:
        return QStringLiteral("OpenDocument Text");
    case ReportFormat::Rtf:
        break;
    }
    return QStringLiteral("Rich Text Format");
}

// The format a file name's extension names, if any.
std::optional<ReportFormat> formatOfName(const QString &path)
{
    // The suffix is what follows the last dot, in lower case: "dose.v2.PDF" gives PDF. A name with
    // no extension, or with another one such as "txt", gives no format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("rtf"))
        return ReportFormat::Rtf;
    if (suffix == QLatin1String("pdf"))
        return ReportFormat::Pdf;
    if (suffix == QLatin1String("odt"))
        return ReportFormat::Odt;
    return std::nullopt;
}

} // namespace

void TForm2::SpeedButton2Click()
{
    // The filter constants count the entries of this string from 0: RTF 0, PDF 1, ODT 2, All files
    // 3, then text 4 and Excel 5. An entry added or moved here must be matched there.
    const auto chosen = dialogs().saveFileOfType(
        this,
        FileDialogSpec {"Rich Text Format *.rtf|*.rtf|PDF (*.pdf)|*.pdf|OpenDocument Text "
                        "(*.odt)|*.odt|All files |*.*|Text file *.txt|*.txt|Excel file *.xls|*.xls",
                        "rtf",
                        {"rtf", "pdf", "odt"}});
    if (!chosen)
        return;
    // The filter chosen says what to write (RTF for the others, whatever the extension), except
    // "All files", where the name does; a name whose extension is another format's asks.
    const auto named = formatOfName(chosen->path);
    // With the text filter, "dose.txt" ends up as RTF without a question, since its extension
    // names no format that could differ.
    ReportFormat format = chosen->filter == kPdfFilter ? ReportFormat::Pdf
        : chosen->filter == kOdtFilter                 ? ReportFormat::Odt
                                                       : ReportFormat::Rtf;
    // Under "All files", "dose.odt" is written as ODT and plain "dose" as RTF.
    if (chosen->filter == kAllFilesFilter)
        format = named.value_or(ReportFormat::Rtf);
    else if (named && *named != format) {
        const QString name = QFileInfo(chosen->path).fileName();
        // The answer is the index of the button: 0 keeps the type chosen, 1 takes the one the name
        // stands for, 2 cancels. For "dose.pdf" under the RTF filter they read Rich Text Format,
        // PDF, Cancel. The file name stays the same either way.
        const int answer = dialogs().choose(
            this,
            QStringLiteral("The name \"%1\" is that of %2 %3 file, but the type chosen is %4. "
                           "Save it as which?")
                .arg(name,
                     // "an OpenDocument Text", "a PDF", "a Rich Text Format"
                     *named == ReportFormat::Odt ? QStringLiteral("an") : QStringLiteral("a"),
                     formatName(*named), formatName(format)),
            {formatName(format), formatName(*named), QStringLiteral("Cancel")});
        if (answer == 2)
            return;
        if (answer == 1)
            format = *named;
    }
    const std::string path = QFile::encodeName(chosen->path).toStdString();
    switch (format) {
    case ReportFormat::Pdf: {
        // The bytes are complete before the file is touched, so an exception from reportPdf leaves
        // an existing file as it was. The view passed on points into pdf and carries its size,
        // since PDF data may contain zero bytes.
        const QByteArray pdf = reportPdf(m_report.lines());
        writeFileAtomically(path, std::string_view(pdf.constData(), std::size_t(pdf.size())));
        break;
    }
    case ReportFormat::Odt: {
        const QByteArray odt = reportOdt(m_report.lines());
        writeFileAtomically(path, std::string_view(odt.constData(), std::size_t(odt.size())));
        break;
    }
    case ReportFormat::Rtf:
        writeFileAtomically(path, writeRtf(m_report.lines()));
        break;
    }
}

void TForm2::SpeedButton3Click()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("report"));
    if (!dialogs().print(this, printer))
        return;
    // Set again so that the job has this name whatever the dialog left in the printer.
    printer.setDocName(QStringLiteral("report"));
    // The text as the view lays it out, tabs included, at the size it has on the screen.
    QTextDocument document;
    // A separate document is laid out for the paper, so the one on the screen is not disturbed. It
    // takes the view's font and tab stop, without which the columns would shift.
    document.setDefaultFont(reportFont());
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(RichEdit1->tabStopDistance());
    document.setDefaultTextOption(option);
    document.setPlainText(RichEdit1->toPlainText());
    // The font is sized in pixels, so the view's resolution is passed along to turn them into a
    // length on paper.
    printTextAtScreenSize(document, printer, RichEdit1->logicalDpiX(), kPrintMarginCm);
}

void TForm2::SpeedButton4Click()
{
    close();
}

TForm2 *TForm2::openFrom(QWidget *opener)
{
    auto *report = openWindow<TForm2>(WindowKind::Report, opener, [] { return new TForm2; });
    // The window may still hold an earlier report. Emptying it also lets addLaidOutLines use its
    // document, which it does only while m_report is empty.
    report->clear();
    return report;
}

} // namespace orbela
