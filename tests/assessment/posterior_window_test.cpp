// The dose-uncertainty window's posterior as the user works it: its row among the methods, its
// figures, its chart and its report, digit for digit as orbela-calc gives them.
#include "app/main_window.h"
#include "assessment/batch_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "assessment/posterior_panel.h"
#include "batch_waits.h"
#include "reports/report_window.h"
#include "support/report_rows.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QAreaSeries>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orbela::test {
namespace {

// Drives the main, uncertainty and batch windows through their own widgets, then reads back table
// cells, chart series, report lines and collected messages. The fixture types one curve and its
// covariance, kept as text so that the windows and orbela-calc parse the same characters. The
// tests set the fields, press Count and compare; the agreement and batch tests also run
// orbela-calc as a child process and match its JSON strings with the cells. The message list is
// shared by all steps of a test, so it is emptied after each expected refusal before the next
// check.
const char *const kC = "0.0012803190139270176";
const char *const kB = "0.0210387243280200226";
const char *const kA = "0.0630325340436019010";
// The upper triangle row by row: var c, cov(c, b), cov(c, a), var b, cov(b, a), var a. The field
// array in openTyped and the option names passed to orbela-calc are matched to it by index, so all
// three must keep this order.
const char *const kCovariance[]
    = {"2.2222314035235048e-07", "-9.9490438104176328e-07", "4.3799444985566825e-07",
       "2.6601012699432389e-05", "-1.5104938204460767e-05", "1.6059139496172697e-05"};

class PosteriorWindow : public WindowTest
{
protected:
    // "Save CSV..." into a scratch file; the bytes written.
    std::string savedCsvOf(BatchWindow *window)
    {
        ScratchFolder dir("posterior batch");
        const std::string path = (dir.path() / "batch.csv").string();
        // The answer is queued before the click, because the save dialog asks for it while the
        // click is being handled.
        dialogs.saveAnswers.push_back(QString::fromStdString(path));
        window->SaveButton->click();
        // Binary mode keeps the "\r\n" line ends that the batch test searches for; a text-mode
        // read on Windows would turn them into "\n".
        std::ifstream in(path, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        return saved.str();
    }

    // Curve and count go into the main window first, then the uncertainty window is opened from
    // its action and given the covariance, whose fields exist only there. Returns null if no such
    // window appeared, which callers must check before using it.
    CurveUncertaintyWindow *openTyped(const char *aberrations, const char *cells)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(kC);
        w.Edit2->setText(kB);
        w.Edit3->setText(kA);
        w.Edit4->setText(aberrations);
        w.Edit5->setText(cells);
        w.CurveUncertainty1->trigger();
        auto *window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
        if (!window)
            return nullptr;
        // Same order as kCovariance: entry i of one is typed into entry i of the other.
        QLineEdit *fields[] = {window->Curve->VarC, window->Curve->CovCB, window->Curve->CovCA,
                               window->Curve->VarB, window->Curve->CovBA, window->Curve->VarA};
        for (int i = 0; i < 6; ++i)
            fields[i]->setText(kCovariance[i]);
        return window;
    }

    // Replaces the text by key events, so the edit passes through the field's key handling and
    // emits textEdited, which setText does not. The selection makes the first key overwrite the
    // old text; an empty text would leave the old one in place.
    static void retype(QLineEdit *edit, const char *text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Label and value of one row of the posterior's figures. Rows 0 to 7 hold the fixed figures
    // and the thresholds start at row 8. Both items must exist, since item() gives null for a cell
    // never set.
    static QStringList figure(CurveUncertaintyWindow *w, int row)
    {
        return {w->Posterior->Figures->item(row, 0)->text(),
                w->Posterior->Figures->item(row, 1)->text()};
    }

    // Name, lower limit, dose and upper limit of one method; the posterior is row 4 and Merkle 83
    // %/83 % is row 1.
    static QStringList methodsRow(CurveUncertaintyWindow *w, int row)
    {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << w->Methods->item(row, column)->text();
        return cells;
    }
};

// One session from first Count to Clear: each step starts from the settings the previous one left,
// so the order of the blocks matters.
TEST_F(PosteriorWindow, CountShowsThePosteriorBesideTheOtherMethods)
{
    CurveUncertaintyWindow *w = openTyped("100", "361");
    ASSERT_NE(w, nullptr);
    PosteriorPanel *p = w->Posterior;
    EXPECT_EQ(p->PriorMax->text(), "10");
    EXPECT_EQ(p->Thresholds->text(), "1; 2");
    EXPECT_EQ(p->Level->text(), "95");
    w->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // The published figures of this count: mode 1.9311, HPD 1.7183 - 2.1568, P(D > 2) 0.2805.
    EXPECT_EQ(methodsRow(w, 4),
              QStringList({"Bayesian (posterior)", "1.7183", "1.9311", "2.1568"}));
    EXPECT_EQ(methodsRow(w, 1), QStringList({"Merkle 83 %/83 %", "1.7117", "1.9313", "2.1867"}))
        << "the other rows stay as they were";
    EXPECT_EQ(figure(w, 0), QStringList({"Mode (Gy)", "1.9311"}));
    EXPECT_EQ(figure(w, 1), QStringList({"Mean (Gy)", "1.9361"}));
    EXPECT_EQ(figure(w, 2), QStringList({"Standard deviation (Gy)", "0.1119"}));
    EXPECT_EQ(figure(w, 4), QStringList({"95 % HPD lower (Gy)", "1.7183"}));
    // The second threshold of "1; 2": 1 Gy takes row 8, 2 Gy row 9, and row 10 waits for a third.
    EXPECT_EQ(figure(w, 9), QStringList({"P(D > 2 Gy)", "0.2805"}));
    EXPECT_TRUE(p->Figures->isRowHidden(10)) << "no third threshold";

    // The density, the HPD interval under it and the thresholds across, within the chart.
    ASSERT_GT(p->DensitySeries->count(), 100);
    // The chart holds the unrounded limits: 1.7182795... here is the 1.7183 of the table. The
    // first and last points of the series are the two ends of the interval.
    EXPECT_NEAR(p->HpdSeries->at(0).x(), 1.7182795038837781, 1e-9);
    EXPECT_NEAR(p->HpdSeries->at(p->HpdSeries->count() - 1).x(), 2.1567968374167287, 1e-9);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(p->ThresholdSeries[static_cast<std::size_t>(i)]->count(), 2) << i;
        // Thresholds 1 and 2 Gy, so series i stands at x = i + 1.
        EXPECT_EQ(p->ThresholdSeries[static_cast<std::size_t>(i)]->at(0).x(), i + 1.0);
    }
    EXPECT_EQ(p->ThresholdSeries[2]->count(), 0);

    // Another setting makes the results out of date; a level and a third threshold rename rows.
    retype(p->Level, "90");
    EXPECT_EQ(w->results(), ToolWindow::Results::Stale);
    retype(p->Thresholds, "1;1,5;2");
    w->CountButton->click();
    EXPECT_FALSE(dialogs.messages.empty()) << "',' is no decimal mark here";
    dialogs.messages.clear();
    // A threshold not above 0, alone or after a good one, is refused by name.
    for (const char *notAbove0 : {"1;-2", "0"}) {
        retype(p->Thresholds, notAbove0);
        w->CountButton->click();
        // The last entry of the list is the one the message names: "-2" from "1;-2", and "0"
        // whole, as it has no separator.
        const QString named = QString(notAbove0).section(';', -1);
        EXPECT_EQ(dialogs.messages,
                  std::vector<QString> {"\"Thresholds [Gy]:\": The threshold " + named
                                        + " must be a dose above 0 Gy."})
            << notAbove0;
        dialogs.messages.clear();
    }
    // Three thresholds now: 1.5 Gy takes over row 9 and 2 Gy moves to row 10, which must therefore
    // appear.
    retype(p->Thresholds, "1;1.5;2");
    w->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(figure(w, 4)[0], "90 % HPD lower (Gy)");
    EXPECT_EQ(figure(w, 9)[0], "P(D > 1.5 Gy)");
    EXPECT_FALSE(p->Figures->isRowHidden(10));

    // The report holds the figures and says what they are.
    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    EXPECT_TRUE(hasTableRow(lines, {"Mode (Gy)", "1.9311"}));
    // The value is taken from the window's own cell, so the report has to repeat the digits shown
    // there.
    EXPECT_TRUE(hasTableRow(lines, {"P(D > 1.5 Gy)", figure(w, 9)[1].toStdString()}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tPrior: uniform on [0, 10] Gy"), lines.end());
    report->SpeedButton4->click();
    processEvents();

    w->ClearButton->click();
    // Clear empties the values but keeps the method's name, so the row remains in the table.
    EXPECT_EQ(methodsRow(w, 4), QStringList({"Bayesian (posterior)", "", "", ""}));
    EXPECT_TRUE(figure(w, 0)[1].isEmpty());
    EXPECT_EQ(p->DensitySeries->count(), 0);
    EXPECT_EQ(p->ThresholdSeries[0]->count(), 0);
}

// Where the posterior cannot be computed the row says "none" and the notes say why; the other
// methods still give theirs.
TEST_F(PosteriorWindow, ARefusedPosteriorSaysWhy)
{
    // Ten aberrations a cell correspond to about 12.4 Gy on this curve. With the prior cut at 1 Gy
    // the curve gives at most 0.085 a cell, some 43 aberrations where 5000 were counted.
    CurveUncertaintyWindow *w = openTyped("5000", "500");
    ASSERT_NE(w, nullptr);
    retype(w->Posterior->PriorMax, "1");
    w->CountButton->click();
    EXPECT_EQ(methodsRow(w, 4), QStringList({"Bayesian (posterior)", "none", "none", "none"}));
    EXPECT_TRUE(w->Posterior->PosteriorNotes->toPlainText().contains("raise the maximum dose"));
    EXPECT_FALSE(methodsRow(w, 1)[1].isEmpty());
    EXPECT_EQ(w->Posterior->DensitySeries->count(), 0);
}

// The window and orbela-calc on the same input: the same texts.
TEST_F(PosteriorWindow, AgreesWithOrbelaCalcDigitForDigit)
{
    // A usual count, a count of zero whose posterior lies against 0 Gy, and a large count with a
    // narrow posterior: 0.05 a cell is about 0.73 Gy, between its thresholds 0.7 and 0.75.
    const struct
    {
        const char *aberrations, *cells, *priorMax, *thresholds, *level;
    } cases[] = {{"100", "361", "10", "1;2", "95"},
                 {"0", "500", "5", "0.05;0.25", "99"},
                 {"5000", "100000", "10", "0.7;0.75", "50"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aberrations);
        CurveUncertaintyWindow *w = openTyped(c.aberrations, c.cells);
        ASSERT_NE(w, nullptr);
        retype(w->Posterior->PriorMax, c.priorMax);
        retype(w->Posterior->Thresholds, c.thresholds);
        retype(w->Posterior->Level, c.level);
        w->CountButton->click();
        ASSERT_TRUE(dialogs.messages.empty());

        QStringList arguments {"uncertainty", "--c", kC, "--b", kB, "--a", kA};
        const char *names[] = {"--var-c", "--cov-cb", "--cov-ca", "--var-b", "--cov-ba", "--var-a"};
        for (int i = 0; i < 6; ++i)
            arguments << names[i] << kCovariance[i];
        // The thresholds go as a single argument; QProcess starts the program without a shell, so
        // the ';' does not split the command.
        arguments << "--aberrations" << c.aberrations << "--cells" << c.cells << "--prior-max"
                  << c.priorMax << "--thresholds" << c.thresholds << "--posterior-level" << c.level
                  << "--json";
        QProcess calc;
        calc.start(QStringLiteral(ORBELA_CALC), arguments);
        ASSERT_TRUE(calc.waitForFinished(30000));
        const QJsonObject out = QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
        // Output that is not a JSON object parses to an empty one, so this catches a failed run
        // and shows what the program wrote to its error stream.
        ASSERT_FALSE(out.isEmpty()) << calc.readAllStandardError().toStdString();
        // In the order of figure rows 0 to 7, since the row number is the index into this list.
        const char *keys[]
            = {"posterior_mode",    "posterior_mean",    "posterior_sd",     "posterior_median",
               "posterior_hpd_lcl", "posterior_hpd_ucl", "posterior_eq_lcl", "posterior_eq_ucl"};
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(out.value(keys[row]).toString(), figure(w, row)[1]) << keys[row];
        const QStringList thresholds = QString(c.thresholds).split(';');
        // The key carries the threshold as typed: "0.05;0.25" gives p_above_0.05 for row 8 and
        // p_above_0.25 for row 9.
        for (int i = 0; i < thresholds.size(); ++i)
            EXPECT_EQ(out.value("p_above_" + thresholds[i]).toString(), figure(w, 8 + i)[1])
                << thresholds[i].toStdString();
        // The dose column of the methods table is the posterior's mode, not its mean or median.
        EXPECT_EQ(methodsRow(w, 4)[2], figure(w, 0)[1]);
        w->CloseButton->click();
        processEvents();
    }
}

// Runs orbela-calc with --json added and returns its object. A failed start, a run beyond 30 s or
// unreadable output all give an empty object, which the caller must test for.
QJsonObject calcJson(const QStringList &arguments)
{
    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC), arguments + QStringList {"--json"});
    if (!calc.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
}

// The batch on the fitted example curve: one P(D > L) column a band limit, after the others, with
// the digits of orbela-calc (and so of the uncertainty window); new limits bring their columns
// without a Count; the median rule moves a sample whose median lies across a limit from its dose.
TEST_F(PosteriorWindow, BatchColumnsOfTheBandLimits)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Button4->click();
    w.Batch1->trigger();
    auto *window = existingWindowAs<BatchWindow>(WindowKind::Batch);
    ASSERT_NE(window, nullptr);
    window->setSamples({{"A", "100", "500"}, {"B", "3", "500"}});
    window->CountButton->click();
    // The batch finishes after the click has returned, so the table is read only once it is done.
    waitForBatch(window);
    QAbstractItemModel *model = window->Table->model();
    auto cell
        = [&](int row, int column) { return model->data(model->index(row, column)).toString(); };
    auto heading = [&](int column) {
        return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    // Columns 0 to 13 are fixed and one follows for each band limit: 16 with the limits 1 and 2,
    // 15 when 1.9 stands alone.
    ASSERT_EQ(model->columnCount(), 16);
    EXPECT_EQ(heading(13), "Error") << "the other columns stay where they were";
    EXPECT_EQ(heading(14), "P(D > 1 Gy)");
    EXPECT_EQ(heading(15), "P(D > 2 Gy)");

    const QString example = QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat");
    const QStringList samples[] = {{"100", "500"}, {"3", "500"}};
    for (int row = 0; row < 2; ++row) {
        // One run with all three thresholds serves both sets of limits used below.
        const QJsonObject out
            = calcJson({"uncertainty", "--calibration", example, "--aberrations", samples[row][0],
                        "--cells", samples[row][1], "--thresholds", "1;1.9;2"});
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(cell(row, 14), out.value("p_above_1").toString()) << row;
        EXPECT_EQ(cell(row, 15), out.value("p_above_2").toString()) << row;
        if (row == 0) {
            // A limit at 1.9 Gy: the dose 1.8934 below it, the median 1.9026 above.
            window->BandsEdit->setText("1.9");
            // setText does not emit editingFinished, so it is emitted by hand to make the window
            // take up the new limits.
            window->BandsEdit->editingFinished();
            EXPECT_EQ(window->results(), ToolWindow::Results::Current) << "no Count needed";
            ASSERT_EQ(model->columnCount(), 15);
            EXPECT_EQ(heading(14), "P(D > 1.9 Gy)");
            EXPECT_EQ(cell(0, 14), out.value("p_above_1.9").toString());
            EXPECT_EQ(cell(0, 9), "[0, 1.9) Gy");
            window->ByProbability->setChecked(true);
            EXPECT_EQ(cell(0, 9), "[1.9, \u221e) Gy") << "P(D > 1.9) is at least 0.5";
            // The probability column comes before the column for the rule, which ends the heading
            // line.
            EXPECT_NE(savedCsvOf(window).find(",p_above_1.9,band_by_probability\r\n"),
                      std::string::npos);
            // Rule and limits are put back, because the next row and the report read columns 14
            // and 15 as 1 and 2 Gy again.
            window->ByProbability->setChecked(false);
            window->BandsEdit->setText("1; 2");
            window->BandsEdit->editingFinished();
        }
    }
    auto *report = viewBatchReport(window);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->RichEdit1->toPlainText().contains(", P(D > 1 Gy) " + cell(0, 14)
                                                          + ", P(D > 2 Gy) " + cell(0, 15)));
}

} // namespace
} // namespace orbela::test
