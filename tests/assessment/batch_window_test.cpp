// The batch-of-samples window as a user works it: 200 rows pasted, Count in the background, the
// bands, the chart, the export and the report, Cancel, and a bad row among good ones.
#include "app/main_window.h"
#include "assessment/batch_chart.h"
#include "assessment/batch_window.h"
#include "assessment/curve_group.h"
#include "batch_waits.h"
#include "calibration/curve_file.h"
#include "calibration/data_file_commands.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "common/workbook_text.h"
#include "dose/count_command.h"
#include "reports/report_window.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>

#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace orbela::test {
namespace {

class BatchWindowTest : public WindowTest
{
protected:
    BatchWindow *open(const char *c = "0.001")
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText("0.02");
        w.Edit3->setText("0.05");
        w.Batch1->trigger();
        return existingWindowAs<BatchWindow>(WindowKind::Batch);
    }

    // The example data file opened and fitted in the main window, so the batch has the fit's
    // covariance.
    BatchWindow *openOnTheFittedExample()
    {
        TForm1 &w = mainWindow();
        dialogs.openAnswers.push_back(
            QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
        w.SpeedButton1->click();
        w.Button4->click();
        w.Batch1->trigger();
        return existingWindowAs<BatchWindow>(WindowKind::Batch);
    }

    // "Save CSV..." into a scratch file, answered as the user would; the bytes written.
    std::string savedCsv(BatchWindow *window)
    {
        ScratchFolder dir("batch window");
        const std::string path = (dir.path() / "batch.csv").string();
        dialogs.saveAnswers.push_back(QString::fromStdString(path));
        window->SaveButton->click();
        std::ifstream in(path, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        return saved.str();
    }

    static QString cell(BatchWindow *window, int row, int column)
    {
        QAbstractItemModel *model = window->Table->model();
        return model->data(model->index(row, column)).toString();
    }

    // The rows as a spreadsheet copies them: a heading, then tab-separated rows.
    static QString spreadsheet(int rows)
    {
        QString text = QStringLiteral("Sample\tAberrations\tCells\r\n");
        for (int i = 0; i < rows; ++i)
            text += QStringLiteral("P%1\t%2\t%3\r\n").arg(i).arg((i * 7) % 150).arg(200 + i);
        text += QStringLiteral("bad\t10\t0\r\n");
        return text;
    }

    PlainMainFields calibrated()
    {
        PlainMainFields plain;
        MainFields main = plain.fields();
        setUpMainFields(main);
        plain.Edit1.setText("0.001");
        plain.Edit2.setText("0.02");
        plain.Edit3.setText("0.05");
        return plain;
    }
};

// Without a curve in the main window the group is empty for one to be typed (or opened); a Count
// refuses until it holds one, then counts on the curve typed, as the main window's Count would.
TEST_F(BatchWindowTest, OpensWithoutACurveAndCountsOnTheOneTyped)
{
    TForm1 &w = mainWindow();
    for (QLineEdit *field : {w.Edit1, w.Edit2, w.Edit3})
        field->clear();
    w.Batch1->trigger();
    auto *window = existingWindowAs<BatchWindow>(WindowKind::Batch);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window->CurveNote->text(), kCurveNoCurveNote);
    EXPECT_EQ(window->Curve->CoefficientC->text(), "");
    window->setSamples({{"A", "100", "500"}});
    window->CountButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kCurveNoCurveNote});
    EXPECT_FALSE(window->counting());
    EXPECT_EQ(cell(window, 0, 4), "");

    // All three 0 are no curve either.
    for (QLineEdit *field :
         {window->Curve->CoefficientC, window->Curve->CoefficientB, window->Curve->CoefficientA})
        field->setText("0");
    window->CountButton->click();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages.back(), kCurveNoCurveNote);

    window->Curve->CoefficientC->setText("0.001");
    window->Curve->CoefficientB->setText("0.02");
    window->Curve->CoefficientA->setText("0.05");
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    const BatchRow expected = computeRow(calibrated(), {"A", "100", "500"}, TriageBands {});
    ASSERT_TRUE(expected.count.estimated());
    EXPECT_EQ(cell(window, 0, 4).toStdString(), expected.count.dose);
    EXPECT_EQ(cell(window, 0, 7), "") << "no covariance typed: no Merkle limits";
    EXPECT_EQ(cell(window, 0, 12).toStdString(), kCovarianceNotKnownNote);

    // A covariance typed in part names the first element missing, and counts nothing.
    window->Curve->VarC->setText("1E-6");
    window->CountButton->click();
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_TRUE(dialogs.messages.back().contains("Cov(c,b)"))
        << dialogs.messages.back().toStdString();
    EXPECT_EQ(cell(window, 0, 4), "");
}

// The covariance is the group's, as typed: the fit's covariance changed in the group gives the
// Merkle limits of the covariance typed, those computeRow gives for that curve read from fields
// holding the same texts.
TEST_F(BatchWindowTest, TheCovarianceTypedInTheGroupIsTheOneCounted)
{
    BatchWindow *window = openOnTheFittedExample();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CurveNote->text(), "") << "the main window's fit";
    CurveGroup *g = window->Curve;
    g->VarB->setText(
        QString::fromStdString(formatGeneral(4 * toReal(g->VarB->text().toStdString()))));
    g->Overdispersion->setCurrentText(kUncModePoisson);

    PlainCurveFields plain;
    CurveFields typed = plain.fields();
    CurveFields shown = g->fields();
    const std::pair<TextField *, TextField *> copies[]
        = {{&typed.c, &shown.c},
           {&typed.b, &shown.b},
           {&typed.a, &shown.a},
           {&typed.varC, &shown.varC},
           {&typed.covCB, &shown.covCB},
           {&typed.covCA, &shown.covCA},
           {&typed.varB, &shown.varB},
           {&typed.covBA, &shown.covBA},
           {&typed.varA, &shown.varA},
           {&typed.dispersion, &shown.dispersion},
           {&typed.overdispersion, &shown.overdispersion}};
    for (const auto &[to, from] : copies)
        to->setText(from->text());
    UncertaintyInput in;
    ASSERT_FALSE(readCurve(typed, in));
    EXPECT_EQ(in.mode, OverdispersionMode::Poisson);
    const SampleInput sample {"A", "100", "500"};
    const BatchRow expected
        = computeRow(CurveTexts {typed.c.text(), typed.b.text(), typed.a.text()}, sample,
                     TriageBands {}, BatchUncertainty(in));
    ASSERT_FALSE(expected.merkleLcl.empty());

    window->setSamples({sample});
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(cell(window, 0, 7).toStdString(), expected.merkleLcl);
    EXPECT_EQ(cell(window, 0, 8).toStdString(), expected.merkleUcl);
    // Not the fit's own limits (MerkleColumnsWithTheFittedCovariance).
    EXPECT_NE(cell(window, 0, 8), "2.3186");
}

// A curve file opened in the group: its curve and covariance counted as stored, the note said.
TEST_F(BatchWindowTest, CountsOnACurveFileOpenedInTheGroup)
{
    ScratchFolder dir("batch curve file");
    CurveFile file;
    file.c = 0.001;
    file.b = 0.02;
    file.a = 0.05;
    file.covariance
        = {4.214126e-6, -1.085032e-5, 3.085987e-6, 9.844959e-5, -3.545193e-5, 2.144548e-5};
    file.fit = "poisson";
    file.date = "2026-12-01";
    file.program = "ORBELA test";
    const std::string path = (dir.path() / "lab.orbela-curve").string();
    writeCurveFile(path, file);

    BatchWindow *window = open("0.003");
    ASSERT_NE(window, nullptr);
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    window->Curve->OpenCurveFileButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window->Curve->CoefficientC->text(), "0.001");
    EXPECT_TRUE(window->CurveNote->text().contains(kCurveFromFileNote));

    PlainCurveFields plain;
    CurveFields f = plain.fields();
    readCurveFileInto(f, file, CurveAssay::Dicentrics);
    UncertaintyInput in;
    ASSERT_FALSE(readCurve(f, in));
    const SampleInput sample {"A", "100", "500"};
    const BatchRow expected
        = computeRow(calibrated(), sample, TriageBands {}, BatchUncertainty(in));
    ASSERT_FALSE(expected.merkleUcl.empty());
    window->setSamples({sample});
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(cell(window, 0, 4).toStdString(), expected.count.dose);
    EXPECT_EQ(cell(window, 0, 7).toStdString(), expected.merkleLcl);
    EXPECT_EQ(cell(window, 0, 8).toStdString(), expected.merkleUcl);
    EXPECT_EQ(cell(window, 0, 12), "") << "the covariance is the file's";
}

TEST_F(BatchWindowTest, PastedRowsCountedAsTheMainWindowCountsThem)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(mainWindow().isEnabled());
    // More rows than the workers count in one go: the batch runs on every core in chunks.
    QApplication::clipboard()->setText(spreadsheet(2500));
    window->Table->setFocus();
    window->Table->setCurrentIndex(window->Table->model()->index(0, 0));
    QTest::keySequence(window->Table, QKeySequence::Paste);
    // 2500 samples and the bad one, then the row for typing.
    ASSERT_EQ(window->Table->model()->rowCount(), 2502);
    EXPECT_EQ(cell(window, 0, 0), "P0");
    EXPECT_EQ(cell(window, 199, 2), "399");

    window->CountButton->click();
    EXPECT_TRUE(window->counting() || !window->Progress->isVisible());
    waitForBatch(window);
    const PlainMainFields plain = calibrated();
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const BatchRow want = computeRow(plain,
                                         {std::string("P").append(std::to_string(i)),
                                          std::to_string((i * 7) % 150), std::to_string(200 + i)},
                                         TriageBands {});
        ASSERT_EQ(cell(window, i, 4).toStdString(), want.count.dose);
        EXPECT_EQ(cell(window, i, 5).toStdString(), want.count.doseLcl);
        EXPECT_EQ(cell(window, i, 6).toStdString(), want.count.doseUcl);
        EXPECT_EQ(cell(window, i, 13).toStdString(), want.count.error);
    }
    EXPECT_EQ(cell(window, 2500, 13),
              "The number of cells observed is too small. Please, change the number of cells.");
    EXPECT_EQ(cell(window, 2500, 4), "");
    EXPECT_EQ(cell(window, 0, 12), kCovarianceNotKnownNote);
    EXPECT_EQ(cell(window, 0, 7), "");
    EXPECT_TRUE(window->StatusLabel->text().contains("2501 samples"));

    // Saved as CSV in the file's order, every row as one core counts it, then the report.
    const std::string saved = savedCsv(window);
    std::vector<BatchRow> rows;
    for (int i = 0; i < 2500; ++i)
        rows.push_back(computeRow(plain,
                                  {std::string("P").append(std::to_string(i)),
                                   std::to_string((i * 7) % 150), std::to_string(200 + i)},
                                  TriageBands {}));
    rows.push_back(computeRow(plain, {"bad", "10", "0"}, TriageBands {}));
    EXPECT_EQ(saved, batchCsv(rows, TriageBands {}));

    auto *report = viewBatchReport(window);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->RichEdit1->toPlainText().contains("P0: 0 aberrations in 200 cells"));
    report->close();
    processEvents();
    EXPECT_TRUE(window->isEnabled()); // the report gives the input back to this window
}

// Every pasted line is a row, or an error row when it is malformed, whatever its line ends; a
// line break inside a spreadsheet's quoted cell stays in the cell.
TEST_F(BatchWindowTest, EveryPastedLineIsARowOrAnErrorRow)
{
    const struct
    {
        const char *name;
        QString text;
        std::vector<std::vector<QString>> rows; // sample, aberrations, cells, error
    } cases[] = {
        {"tabs, CR",
         "A\t100\t500\rB\t20\t500\r",
         {{"A", "100", "500", ""}, {"B", "20", "500", ""}}},
        {"tabs, LF", "A\t100\t500\nB\t20\t500", {{"A", "100", "500", ""}, {"B", "20", "500", ""}}},
        {"tabs, CR LF",
         "A\t100\t500\r\nB\t20\t500\r\n",
         {{"A", "100", "500", ""}, {"B", "20", "500", ""}}},
        {"a quoted cell over two lines",
         "\"A\nday 2\"\t100\t500\nB\t20\t500\n",
         {{"A\nday 2", "100", "500", ""}, {"B", "20", "500", ""}}},
        {"a malformed tab line",
         "\"A\nx\"y\t100\t500\nB\t20\t500\n",
         {{"", "", "", "line 1: a quoted field is followed by more text"}, {"B", "20", "500", ""}}},
        {"a malformed CSV line",
         "A,100,500\n\"B\"x,20,500\nC,3,100\n",
         {{"A", "100", "500", ""},
          {"", "", "", "line 2: a quoted field is followed by more text"},
          {"C", "3", "100", ""}}},
        {"a CSV quote never closed",
         "A,100,500\n\"B,20,500\nC,3,100\n",
         {{"A", "100", "500", ""}, {"", "", "", "line 2: a quoted field is not closed"}}},
    };
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window->setSamples({});
        window->Table->setCurrentIndex(window->Table->model()->index(0, 0));
        window->pasteText(c.text);
        ASSERT_EQ(window->Table->model()->rowCount(), static_cast<int>(c.rows.size()) + 1);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (int column : {0, 1, 2, 13})
                EXPECT_EQ(cell(window, static_cast<int>(r), column),
                          c.rows[r][column == 13 ? 3 : static_cast<std::size_t>(column)])
                    << "row " << r << ", column " << column;
    }
}

// A malformed line pasted over a row that holds a sample, from its first cell or a later one:
// no cell of the sample before stays beside the reason, and the next row is left as it was.
TEST_F(BatchWindowTest, AMalformedLinePastedOverASampleLeavesNoneOfIt)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    for (const QString &line : {QStringLiteral("\"C,3,100\n"), QStringLiteral("\"C\t3\t100\n")})
        for (const int column : {0, 1, 2}) {
            SCOPED_TRACE(line.toStdString() + " from column " + std::to_string(column));
            window->setSamples({{"A", "100", "500"}, {"B", "20", "500"}});
            window->Table->setCurrentIndex(window->Table->model()->index(0, column));
            window->pasteText(line);
            for (const int input : {0, 1, 2})
                EXPECT_EQ(cell(window, 0, input).toStdString(), "") << "column " << input;
            EXPECT_EQ(cell(window, 0, 13), "line 1: a quoted field is not closed");
            EXPECT_EQ(cell(window, 1, 0), "B");
            EXPECT_EQ(cell(window, 1, 1), "20");
            EXPECT_EQ(cell(window, 1, 13), "");
        }
}

// A large batch's intervals are a shaded band, a pixel column standing for many samples: that
// column's band reaches down to the lowest lower limit among them, however few have it. Here
// every other sample of ranks 2500-2540, in a few columns of ten samples each, has its lower
// limit at 0.1 Gy instead of 0.1 Gy below its dose (about 1.15 Gy).
TEST_F(BatchWindowTest, TheShadedBandReachesEachPixelColumnsLowestLimit)
{
    BatchChart chart(nullptr);
    chart.resize(700, 450);
    chart.QWidget::show();
    std::vector<BatchChart::Point> points;
    for (int i = 0; i < 5000; ++i) {
        const double dose = 1 + i * 1e-4;
        const bool low = i >= 2500 && i <= 2540 && i % 2 == 0;
        points.push_back({dose, low ? 0.1 : dose - 0.1, dose + 0.1});
    }
    chart.show(points, TriageBands {{3.0}}, false);
    processEvents();
    const QImage image = chart.viewport()->grab().toImage();
    QLineSeries *anchor = qobject_cast<QLineSeries *>(chart.chart()->series().front());
    ASSERT_NE(anchor, nullptr);
    auto pixel = [&](double rank, double dose) {
        const QPoint at = chart.mapFromScene(chart.chart()->mapToPosition({rank, dose}, anchor));
        return image.pixelColor(at);
    };
    // The band is a translucent blue over the grey plot: its pixels are bluer than they are red.
    auto shaded = [&](double rank, double dose) {
        const QColor c = pixel(rank, dose);
        return c.blue() - c.red() > 20;
    };
    EXPECT_TRUE(shaded(1000, 1.05)) << "the band around the doses";
    for (const double rank : {1000.0, 2400.0, 2650.0, 4000.0})
        EXPECT_FALSE(shaded(rank, 0.37)) << "below the usual lower limits, at rank " << rank;
    for (const double dose : {0.9, 0.37, 0.15})
        EXPECT_TRUE(shaded(2521, dose)) << "the band does not reach " << dose << " Gy";
    EXPECT_FALSE(shaded(2521, 0.05)) << "the band reaches below the lowest limit";
}

TEST_F(BatchWindowTest, SortedRowsAreExportedAsShownAndBandsReclassify)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples({{"low", "5", "1000"}, {"high", "200", "500"}, {"mid", "60", "500"}});
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(cell(window, 0, 9), "[0, 1) Gy");
    EXPECT_EQ(cell(window, 1, 9), "[2, \u221e) Gy");
    // Three samples: the ranks are whole numbers, a tick each, never "0, 0, 1, 1".
    const auto *ranks
        = qobject_cast<QValueAxis *>(window->Chart->chart()->axes(Qt::Horizontal).front());
    ASSERT_NE(ranks, nullptr);
    EXPECT_EQ(ranks->tickInterval(), 1.0);
    EXPECT_EQ(ranks->labelFormat(), QStringLiteral("%.0f"));
    window->Table->sortByColumn(4, Qt::DescendingOrder);
    std::vector<std::string> order;
    for (const auto &row : window->shownRows())
        order.push_back(row.input.name);
    EXPECT_EQ(order, (std::vector<std::string> {"high", "mid", "low"}));
    // Ctrl+C copies the rows as shown, with the headings, for a spreadsheet.
    ASSERT_TRUE(activate(window)); // a shortcut takes keys in the active window
    window->Table->setFocus();
    window->Table->selectAll();
    QTest::keySequence(window->Table, QKeySequence::Copy);
    const QStringList copied = QApplication::clipboard()->text().split(QStringLiteral("\n"));
    ASSERT_GE(copied.size(), 4);
    EXPECT_TRUE(copied[0].startsWith(QStringLiteral("Sample\tAberrations\tCells\tYield\t")))
        << copied[0].toStdString();
    EXPECT_TRUE(copied[1].startsWith(QStringLiteral("high\t200\t500\t")))
        << copied[1].toStdString();
    // New limits sort the counted rows again without a new Count.
    window->BandsEdit->setText("0.1; 5");
    window->BandsEdit->editingFinished();
    EXPECT_EQ(window->shownRows()[2].band, 1);
    window->BandsEdit->setText("5; 1");
    window->BandsEdit->editingFinished();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kBandLimitsMessage});
}

TEST_F(BatchWindowTest, CancelStopsALongBatchAndTheWindowStaysUsable)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples(generatedSamples(20000));
    window->CountButton->click();
    ASSERT_TRUE(window->counting());
    EXPECT_TRUE(window->CancelButton->isEnabled());
    EXPECT_FALSE(window->CountButton->isEnabled());
    window->CancelButton->click();
    waitForBatch(window);
    EXPECT_TRUE(window->CountButton->isEnabled());
    EXPECT_FALSE(window->Progress->isVisible());
    EXPECT_TRUE(window->StatusLabel->text().contains("cancelled after"))
        << window->StatusLabel->text().toStdString();
    EXPECT_EQ(window->Table->model()->data(window->Table->model()->index(19999, 4)).toString(), "");
    // The rows counted are the first ones, however many cores counted them.
    const QRegularExpressionMatch after
        = QRegularExpression(QStringLiteral("cancelled after (\\d+) of 20000"))
              .match(window->StatusLabel->text());
    ASSERT_TRUE(after.hasMatch());
    const int counted = after.captured(1).toInt();
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(cell(window, i, 4).isEmpty(), i >= counted) << i;
    // Closing while a batch runs asks first; Discard closes it without a hang and gives the main
    // window back.
    window->CountButton->click();
    dialogs.choiceAnswers = {1};
    window->CloseButton->click();
    processEvents();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(existingWindow(WindowKind::Batch), nullptr);
    EXPECT_TRUE(mainWindow().isEnabled());
}

// The report is prepared in the worker, with the progress shown and Cancel, and its window opens
// when it is ready, showing the text it saves: the caption, the record, a line per sample.
TEST_F(BatchWindowTest, TheReportIsPreparedInTheWorkerAndCanBeCancelled)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples(generatedSamples(20000));
    window->CountButton->click();
    window->CancelButton->click(); // a cancelled Count's results are reported as they stand
    waitForBatch(window);
    window->ReportButton->click();
    ASSERT_TRUE(window->reporting());
    EXPECT_TRUE(window->Progress->isVisibleTo(window));
    EXPECT_FALSE(window->ReportButton->isEnabled());
    window->CancelButton->click();
    waitForBatch(window);
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->ReportButton->isEnabled());

    TForm2 *report = viewBatchReport(window);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(window->isEnabled()); // the report holds the input, as every report does
    const std::vector<std::string> lines = report->report().lines();
    ASSERT_GT(lines.size(), 20000u);
    EXPECT_EQ(lines[0], mainWindow().windowTitle().toStdString());
    EXPECT_EQ(lines[1], "Batch of samples");
    const std::vector<BatchRow> rows = window->shownRows();
    const auto estimated = std::count_if(rows.begin(), rows.end(),
                                         [](const BatchRow &r) { return r.count.estimated(); });
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Samples: 20000, estimated: " + std::to_string(estimated)),
              lines.end());
    QString joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? QStringLiteral("\n") : QString()) + QString::fromStdString(lines[i]);
    EXPECT_EQ(report->RichEdit1->toPlainText(), joined);
    // Laid out as the view lays out every report: its font and tab stops.
    EXPECT_EQ(report->RichEdit1->document()->defaultFont(), report->RichEdit1->font());
    EXPECT_EQ(report->RichEdit1->document()->defaultTextOption().tabStopDistance(),
              report->RichEdit1->tabStopDistance());
    EXPECT_EQ(report->RichEdit1->tabStopDistance(),
              report->RichEdit1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
}

// The question of a name that says the other type names each type with its article: "an Excel
// workbook file", "a CSV file".
TEST_F(BatchWindowTest, TheQuestionOfANameOfTheOtherTypeSaysAnExcelWorkbook)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->pasteText("A,5,1000\n");
    window->CountButton->click();
    waitForBatch(window);
    ScratchFolder dir("batch question");
    const std::pair<int, const char *> cases[]
        = {{0,
            "The name \"q.xlsx\" is that of an Excel workbook file, but the type chosen is CSV. "
            "Save it as which?"},
           {1,
            "The name \"q.csv\" is that of a CSV file, but the type chosen is Excel workbook. "
            "Save it as which?"}};
    for (const auto &[filter, question] : cases) {
        dialogs.questions.clear();
        dialogs.saveFilterAnswers.push_back(filter);
        dialogs.saveAnswers.push_back(
            QString::fromStdString((dir.path() / (filter == 0 ? "q.xlsx" : "q.csv")).string()));
        dialogs.choiceAnswers.push_back(2); // Cancel
        window->SaveButton->click();
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0].first.toStdString(), question);
    }
    EXPECT_TRUE(dir.names().empty());
}

// Names that are not UTF-8 (a Windows export's Latin-1 "Müller", a sequence cut short, an encoded
// surrogate) go into the workbook as the table shows them, and the workbook reads, its
// Calibration sheet too.
TEST_F(BatchWindowTest, TheWorkbookHoldsTheNamesAsTheTableShowsThem)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples({{"M\xFCller", "5", "1000"},
                        {"\xC3(", "5", "1000"},
                        {"\xED\xA0\x80", "5", "1000"},
                        {"x\xE2\x82", "5", "1000"}});
    window->CountButton->click();
    waitForBatch(window);
    ScratchFolder dir("batch names");
    const std::string path = (dir.path() / "names.xlsx").string();
    dialogs.saveFilterAnswers.push_back(1);
    dialogs.saveAnswers.push_back(QString::fromStdString(path));
    window->SaveButton->click();
    const auto book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    // One U+FFFD for the cut-short sequence, as the standard has it.
    EXPECT_EQ(cell(window, 3, 0).toStdString(), "x\xEF\xBF\xBD");
    for (int row = 0; row < 4; ++row) {
        const std::string shown = cell(window, row, 0).toStdString();
        EXPECT_NE(shown.find("\xEF\xBF\xBD"), std::string::npos) << shown;
        EXPECT_EQ(book["Samples"]["cells"]["A" + std::to_string(row + 2)],
                  nlohmann::json::array({"s", shown}));
    }
    EXPECT_EQ(book["Calibration"]["cells"]["A2"], nlohmann::json::array({"s", "c"}));
}

// Where a sequence is not a valid one cut short, the workbook's rule is Qt's decoder's: the same
// U+FFFD for the same bytes (controls apart, which XML forbids and Qt keeps). A sequence cut
// short is one U+FFFD by the standard and one a byte in Qt 6.4, so the table goes through the
// workbook's rule.
TEST(WorkbookText, IsWhatQtDecodesButForSequencesCutShort)
{
    const std::string same[] = {"M\xFCller",    "\xC3(",
                                "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                "\xC0\xAF",     "\xE0\x80\xAF",
                                "\xF5\x80",     "\x80\xBF",
                                "\xEF\xBF\xBD", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"};
    auto qt = [](const std::string &bytes) {
        const QByteArray decoded
            = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8();
        return std::string(decoded.constData(), std::size_t(decoded.size()));
    };
    for (const std::string &bytes : same)
        EXPECT_EQ(workbookText(bytes), qt(bytes)) << bytes;
    EXPECT_EQ(workbookText("x\xE2\x82"), "x\xEF\xBF\xBD");
}

// Save CSV... also writes the workbook, by its filter or, asked, by the name typed; either file
// counts as saved, so the window then closes without asking.
TEST_F(BatchWindowTest, SavesAnExcelWorkbookThatCountsAsSaved)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->pasteText("A,5,1000\n=1+1,200,500\n");
    window->CountButton->click();
    waitForBatch(window);
    ASSERT_TRUE(window->unsaved());
    ScratchFolder dir("batch xlsx");
    struct Case
    {
        int filter;
        const char *typed, *saved;
        std::optional<int> answer; // to the question of a name that says the other type
        bool workbook;
    } cases[] = {
        {1, "batch", "batch.xlsx", std::nullopt, true},
        {0, "named.xlsx", "named.xlsx", 1, true},
        {1, "named.csv", "named.csv", 1, false},
        {1, "kept.csv", "kept.csv", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.questions.clear();
        dialogs.saveFilterAnswers.push_back(c.filter);
        dialogs.saveAnswers.push_back(QString::fromStdString((dir.path() / c.typed).string()));
        if (c.answer)
            dialogs.choiceAnswers.push_back(*c.answer);
        window->SaveButton->click();
        EXPECT_EQ(dialogs.questions.size(), c.answer ? 1u : 0u);
        const std::string path = (dir.path() / c.saved).string();
        std::ifstream in(path, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        EXPECT_EQ(saved.str().starts_with("PK"), c.workbook);
        if (c.workbook && path.ends_with(".xlsx")) { // openpyxl reads by the name
            const auto book = readDocument("xlsx", path);
            ASSERT_TRUE(book.is_object());
            EXPECT_EQ(book["Samples"]["cells"]["A3"], nlohmann::json::array({"s", "=1+1"}));
            EXPECT_EQ(book["Samples"]["cells"]["B3"], nlohmann::json::array({"n", 200}));
            EXPECT_EQ(book["Calibration"]["cells"]["B2"], nlohmann::json::array({"n", 0.001}));
        } else if (!c.workbook) {
            EXPECT_EQ(saved.str(), batchCsv(window->shownRows(), TriageBands {}));
        }
    }
    ASSERT_FALSE(dialogs.saveDialogs.empty());
    EXPECT_EQ(dialogs.saveDialogs[0].filter, "CSV file *.csv|*.csv|Excel workbook (*.xlsx)|*.xlsx");
    EXPECT_FALSE(window->unsaved());
    dialogs.questions.clear();
    window->close();
    processEvents();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(existingWindow(WindowKind::Batch), nullptr);
    EXPECT_TRUE(dialogs.errors.empty());
}

// Rows not exported since their last change are not lost to a Close: the window asks, and Save
// CSV... writes them before it closes; a cancelled save, or Cancel, keeps the window. Rows just
// opened from a file, or just saved, close without a question.
TEST_F(BatchWindowTest, CloseAsksToSaveRowsNotExported)
{
    const QStringList buttons {"Save CSV...", "Discard", "Cancel"};
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(window));
    window->pasteText("A,5,1000\nB,200,500\n");
    // Cancel, by the button and by Esc in the question, keeps the window and its rows.
    window->CloseButton->click();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].first, "Save the batch before closing?");
    EXPECT_EQ(dialogs.questions[0].second, buttons);
    EXPECT_EQ(existingWindow(WindowKind::Batch), window);
    // Save CSV..., then a cancelled save dialog: the window stays.
    dialogs.choiceAnswers = {0};
    dialogs.saveAnswers.push_back(std::nullopt);
    QTest::keyClick(window->Table, Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(existingWindow(WindowKind::Batch), window);
    // A Count's results are news too; Save CSV... writes rows and results, then the window goes.
    window->CountButton->click();
    waitForBatch(window);
    ScratchFolder dir("batch close");
    const std::string path = (dir.path() / "kept.csv").string();
    dialogs.choiceAnswers = {0};
    dialogs.saveAnswers.push_back(QString::fromStdString(path));
    const std::string expected = batchCsv(window->shownRows(), TriageBands {});
    window->close(); // the title bar's close box
    processEvents();
    EXPECT_EQ(dialogs.questions.size(), 3u);
    EXPECT_EQ(existingWindow(WindowKind::Batch), nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), expected);
    EXPECT_NE(expected.find("\r\nB,200,500,"), std::string::npos);

    // Opened from a file, or saved since the last change: no question.
    window = open();
    ASSERT_NE(window, nullptr);
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    window->OpenButton->click();
    EXPECT_EQ(window->shownRows().size(), 2u);
    window->CloseButton->click();
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::Batch), nullptr);
    window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples({{"C", "60", "500"}});
    savedCsv(window);
    window->CloseButton->click();
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::Batch), nullptr);
    EXPECT_EQ(dialogs.questions.size(), 3u);
}

// A termination request ends the program at every moment: while the batch prepares its report,
// or with its report open over it, and rows not saved, the event loop ends with status 0 and
// nothing is asked.
TEST_F(BatchWindowTest, ATerminationRequestEndsTheProgramWithoutAsking)
{
    for (const bool reportOpen : {false, true}) {
        SCOPED_TRACE(reportOpen);
        BatchWindow *window = open();
        ASSERT_NE(window, nullptr);
        window->setSamples(generatedSamples(20000));
        window->CountButton->click();
        window->CancelButton->click();
        waitForBatch(window);
        if (reportOpen)
            ASSERT_NE(viewBatchReport(window), nullptr);
        else
            window->ReportButton->click();
        QTimer::singleShot(0, [this] { endProgramOnRequest(mainWindow()); });
        // A request that ends nothing fails here, not in a hang.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(dialogs.questions.empty());
        destroySecondaryWindows(); // as the main window's end does
        processEvents();
    }
}

// A paste lands on the rows as they are shown: in a table sorted by dose, the first row shown and
// the one under it, whatever their order in the batch; lines beyond the last row become new rows.
TEST_F(BatchWindowTest, PasteLandsOnTheRowsAsShown)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->setSamples({{"low", "5", "1000"}, {"high", "200", "500"}, {"mid", "60", "500"}});
    window->CountButton->click();
    waitForBatch(window);
    window->Table->sortByColumn(4, Qt::DescendingOrder); // high, mid, low
    window->Table->setCurrentIndex(window->Table->model()->index(0, 1));
    window->pasteText("7\t700\n8\t800\n");
    window->Table->sortByColumn(-1, Qt::AscendingOrder); // the batch's own order again
    std::vector<std::vector<std::string>> inputs;
    for (const auto &row : window->shownRows())
        inputs.push_back({row.input.name, row.input.aberrations, row.input.cells});
    EXPECT_EQ(inputs,
              (std::vector<std::vector<std::string>> {
                  {"low", "5", "1000"}, {"high", "7", "700"}, {"mid", "8", "800"}}));
    // From the last row shown down: the second line is a new row at the end.
    window->Table->sortByColumn(0, Qt::AscendingOrder); // high, low, mid
    window->Table->setCurrentIndex(window->Table->model()->index(2, 0));
    window->pasteText("M\t1\t100\nN\t2\t200\n");
    window->Table->sortByColumn(-1, Qt::AscendingOrder);
    inputs.clear();
    for (const auto &row : window->shownRows())
        inputs.push_back({row.input.name, row.input.aberrations, row.input.cells});
    EXPECT_EQ(
        inputs,
        (std::vector<std::vector<std::string>> {
            {"low", "5", "1000"}, {"high", "7", "700"}, {"M", "1", "100"}, {"N", "2", "200"}}));
}

// With the fit's covariance every row gets Merkle's 83 % limits, in the table and in the export,
// in their columns after the Poisson limits (100 in 500 on the example curve: 1.5957 - 2.3186 Gy,
// the limits the core's tests check against a 40-digit evaluation); the report records the fit's
// phi and the scale of the covariance, the CSV only its header and rows.
TEST_F(BatchWindowTest, MerkleColumnsWithTheFittedCovariance)
{
    BatchWindow *window = openOnTheFittedExample();
    ASSERT_NE(window, nullptr);
    window->setSamples({{"A", "100", "500"}, {"B", "3", "500"}});
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(cell(window, 0, 7), "1.5957");
    EXPECT_EQ(cell(window, 0, 8), "2.3186");
    EXPECT_EQ(cell(window, 1, 7), "0.0000");
    EXPECT_EQ(cell(window, 0, 12), "") << "no note: the covariance is known";

    const std::string csv = savedCsv(window);
    EXPECT_EQ(csv.rfind("sample,aberrations,cells,", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\nA,100,500,0.2000,1.8934,1.6818,2.1155,1.5957,2.3186,"),
              std::string::npos)
        << csv;

    auto *report = viewBatchReport(window);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(
        report->RichEdit1->toPlainText().contains("phi = 1.24846142233378, k = 1.24846142233378"));
}

// The window's own export: "Save CSV..." as CSV, then as an Excel workbook, with the fit's
// covariance (Merkle's limits and the posterior's columns filled) and two band limits by
// probability. The workbook holds the CSV's columns cell for cell: each field the number or the
// text of its cell (a text guarded in the CSV is the plain text in the sheet), no cell beyond.
TEST_F(BatchWindowTest, TheWorkbookHoldsTheCsvCellForCell)
{
    BatchWindow *window = openOnTheFittedExample();
    ASSERT_NE(window, nullptr);
    window->BandsEdit->setText("0.5; 2");
    window->BandsEdit->editingFinished();
    window->ByProbability->setChecked(true);
    window->setSamples({{"A", "100", "500"},
                        {"=1+1", "+7", "1200"},
                        {" B ", "3", "500"},
                        {"Ann, B.", "10", "0"},
                        {"x", "1.5", "100"}});
    window->CountButton->click();
    waitForBatch(window);

    ScratchFolder dir("batch export");
    const std::string csvPath = (dir.path() / "batch.csv").string();
    const std::string xlsxPath = (dir.path() / "batch.xlsx").string();
    dialogs.saveFilterAnswers.push_back(0);
    dialogs.saveAnswers.push_back(QString::fromStdString(csvPath));
    window->SaveButton->click();
    dialogs.saveFilterAnswers.push_back(1);
    dialogs.saveAnswers.push_back(QString::fromStdString(xlsxPath));
    window->SaveButton->click();
    ASSERT_TRUE(dialogs.errors.empty());

    std::ifstream in(csvPath, std::ios::binary);
    ASSERT_TRUE(in.good());
    const auto book = readDocument("xlsx", xlsxPath);
    ASSERT_TRUE(book.is_object());
    const nlohmann::json &cells = book["Samples"]["cells"];
    CsvReader reader(in);
    std::vector<std::string> record;
    int line = 0;
    std::size_t columns = 0, filled = 0;
    while (reader.next(record)) {
        ++line;
        if (line == 1) {
            columns = record.size();
            EXPECT_EQ(record[14], "p_above_0.5");
            EXPECT_EQ(record[16], "band_by_probability");
        }
        ASSERT_EQ(record.size(), columns) << "line " << line;
        for (std::size_t column = 0; column < record.size(); ++column) {
            const std::string name = std::string(1, char('A' + column)) + std::to_string(line);
            std::string field = record[column];
            SCOPED_TRACE(name + " from \"" + field + "\"");
            if (field.empty()) {
                EXPECT_FALSE(cells.contains(name));
                continue;
            }
            ++filled;
            ASSERT_TRUE(cells.contains(name));
            const nlohmann::json &cell = cells[name];
            if (cell[0] == "n") {
                EXPECT_EQ(cell[1].get<double>(), std::stod(field));
                continue;
            }
            if (field.size() > 1 && field[0] == '\''
                && std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
                field.erase(0, 1);
            EXPECT_EQ(cell, nlohmann::json::array({"s", field}));
        }
    }
    EXPECT_EQ(line, 6);
    EXPECT_EQ(columns, 17u);
    // No cell beyond the CSV's fields: as many cells as fields that are not empty.
    EXPECT_EQ(cells.size(), filled);
    EXPECT_EQ(book["Calibration"]["cells"]["B13"], nlohmann::json::array({"n", 0.5}));
    bool rule = false;
    for (const auto &[name, cell] : book["Calibration"]["cells"].items())
        rule = rule || cell == nlohmann::json::array({"s", kBandRuleByProbability});
    EXPECT_TRUE(rule) << "the Calibration sheet states the band rule";
}

// Every sample is accounted for in the summary: the count per band, and those in no band with
// the reason; the line wraps rather than being cut.
TEST_F(BatchWindowTest, TheSummaryAccountsForEverySample)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    window->BandsEdit->setText("0.5; 1; 1.5; 2; 3; 4");
    window->setSamples({{"low", "5", "1000"},
                        {"high", "200", "500"},
                        {"bad", "10", "0"},
                        {"", "", ""},
                        {"text", "ten", "500"}});
    window->CountButton->click();
    waitForBatch(window);
    EXPECT_EQ(window->StatusLabel->text().toStdString(),
              "4 samples; [0, 0.5) Gy: 1; [0.5, 1) Gy: 0; [1, 1.5) Gy: 0; [1.5, 2) Gy: 0; "
              "[2, 3) Gy: 1; [3, 4) Gy: 0; [4, \u221e) Gy: 0; in no band: 2 (2 with errors)");
    EXPECT_TRUE(window->StatusLabel->wordWrap());
    window->resize(window->minimumSize());
    processEvents();
    EXPECT_GE(window->StatusLabel->height(),
              window->StatusLabel->heightForWidth(window->StatusLabel->width()))
        << "all of it shows at the window's least width";

    // A cancelled Count says so, and how many samples it reached.
    window->setSamples(generatedSamples(20000));
    window->CountButton->click();
    window->CancelButton->click();
    waitForBatch(window);
    const QString text = window->StatusLabel->text();
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("^20000 samples; .*; in no band: \\d+ \\(cancelled after \\d+ of 20000 "
                       "samples\\)$"))))
        << text.toStdString();
}

// Open samples... refuses a FIFO at once: opening it would hold the window until a writer came.
TEST_F(BatchWindowTest, OpenSamplesRefusesAFifoAtOnce)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    ScratchFolder dir("batch fifo");
    const std::string path = (dir.path() / "samples.csv").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    window->OpenButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].contains("It is not a regular file"))
        << dialogs.messages[0].toStdString();
}

// A line that held no sample (a malformed or an over-long record) is an error row in the summary
// as in the CSV, before a Count and after it: a finished Count said "in no band: 1 (1 not
// counted yet)" of it.
TEST_F(BatchWindowTest, TheSummaryCountsALineWithoutASampleAsAnError)
{
    BatchWindow *window = open();
    ASSERT_NE(window, nullptr);
    const struct
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"malformed", "A,5,1000\n\"B\"x,20,500\nC,200,500\n"},
        {"over-long", "A,5,1000\n" + std::string(1100000, 'x') + ",20,500\nC,200,500\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window->setSamples({});
        window->Table->setCurrentIndex(window->Table->model()->index(0, 0));
        window->pasteText(QString::fromStdString(c.text));
        ASSERT_FALSE(cell(window, 1, 13).isEmpty()) << "the line is read as no sample";
        EXPECT_EQ(window->StatusLabel->text().toStdString(),
                  "3 samples; [0, 1) Gy: 0; [1, 2) Gy: 0; [2, \u221e) Gy: 0; in no band: 3 (1 with "
                  "errors, 2 not counted yet)");
        window->CountButton->click();
        waitForBatch(window);
        EXPECT_EQ(window->StatusLabel->text().toStdString(),
                  "3 samples; [0, 1) Gy: 1; [1, 2) Gy: 0; [2, \u221e) Gy: 1; in no band: 1 (1 with "
                  "errors)");
        const auto rows = window->shownRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_FALSE(rows[1].count.error.empty()) << "the CSV's row is an error row too";
    }
}

} // namespace
} // namespace orbela::test
