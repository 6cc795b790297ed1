// What the frame of the Assessment windows does in each of them: results marked out of date when
// any input changes after a Count, nothing old left after a refused Count, no report of results
// that are not the inputs', and the keys (Esc, Enter, the Alt mnemonics).
#include "app/main_window.h"
#include "assessment/batch_window.h"
#include "assessment/characteristic_limits_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "batch_waits.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace orbela::test {
namespace {

using Results = ToolWindow::Results;

// An input of a window and how a user changes it.
template<typename W> struct InputChange
{
    // Goes to SCOPED_TRACE, so a failure inside the shared loop says which input was changed.
    const char *name;
    // Gets the window as an argument instead of capturing it, because the table of changes is
    // built before the window it will act on is open.
    std::function<void(W *)> change;
};

// The user types over a field's text, key by key.
void retype(QLineEdit *edit, const char *text)
{
    edit->setFocus();
    // The selection is what makes the typed keys replace the old text. Without it "400" would be
    // inserted into the "500" already there.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The window takes the keyboard, as a click on it gives it: its shortcuts then answer.
// A mnemonic clicks its button as the user sees it pressed, a moment later.
void pressAlt(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window, key, Qt::AltModifier);
    // qWait runs the event loop while it waits. A mnemonic presses the button at once but releases
    // it from a timer, and the click comes with the release, so returning straight after the key
    // would be too early.
    QTest::qWait(200);
}

// Every cell of a table as it shows.
QStringList cellsOf(const QTableWidget *table)
{
    QStringList texts;
    // Goes row by row and gives a cell without an item an empty string. The list thus has rows
    // times columns entries, and two snapshots of one table can be compared entry by entry.
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

class ToolWindowTest : public WindowTest
{
protected:
    // The example curve fitted, its covariance known, and an observation of 100 in 500 cells.
    void calibrate()
    {
        TForm1 &w = mainWindow();
        // The answer to the file dialog is queued before the click that asks for it, since the
        // click does not return until the file name is known.
        dialogs.openAnswers.push_back(
            QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
        w.SpeedButton1->click();
        // The fit needs the data loaded by the click before it, and the windows opened later take
        // their curve and covariance from this fit.
        w.Button4->click();
        w.Edit4->setText("100");
        w.Edit5->setText("500");
    }

    CurveUncertaintyWindow *openUncertainty()
    {
        // Calibration comes before the menu command because the window takes its inputs from the
        // main window as it opens.
        calibrate();
        mainWindow().CurveUncertainty1->trigger();
        return existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
    }

    CharacteristicLimitsWindow *openLimits()
    {
        calibrate();
        mainWindow().CharacteristicLimits1->trigger();
        auto *window
            = existingWindowAs<CharacteristicLimitsWindow>(WindowKind::CharacteristicLimits);
        // With 4 aberrations in 1000 control cells, 0.004 per cell, a Count is possible straight
        // away. A test that wants a refusal has to spoil one of these inputs itself.
        window->ControlAberrations->setText("4");
        window->ControlCells->setText("1000");
        return window;
    }

    BatchWindow *openBatch()
    {
        calibrate();
        mainWindow().Batch1->trigger();
        auto *window = existingWindowAs<BatchWindow>(WindowKind::Batch);
        // Name, aberrations and cells of three samples with clearly different yields: 5/1000 =
        // 0.005, 200/500 = 0.4 and 60/500 = 0.12 per cell. The edits in the batch tests are made
        // on row 1, which is B.
        window->setSamples({{"A", "5", "1000"}, {"B", "200", "500"}, {"C", "60", "500"}});
        return window;
    }

    // The report button refuses, and says why, while the results are not the inputs'.
    void expectReportRefused(ToolWindow *window)
    {
        // Emptied first, so that the comparison below sees the messages of this click alone, and
        // emptied again at the end, so that the caller's next check of the messages starts from
        // none.
        dialogs.messages.clear();
        window->ReportButton->click();
        EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
        EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
        // The refusal must leave the window open to input, so that the user can go on to press
        // Count.
        EXPECT_TRUE(window->isEnabled());
        dialogs.messages.clear();
    }

    // The opacity of the window's chart.
    static double chartOpacity(QWidget *window)
    {
        // The chart is found by its object name. Without one the answer is -1, which lies outside
        // the opacity range of 0 to 1 and so fails a comparison with 1.0.
        auto *view = window->findChild<QChartView *>(QStringLiteral("Chart"));
        return view ? view->chart()->opacity() : -1;
    }
};

// --- The dose with the curve's uncertainty ------------------------------------------------------

TEST_F(ToolWindowTest, UncertaintyResultsGoOutOfDateWithEveryInput)
{
    using W = CurveUncertaintyWindow;
    // One row for each input the test covers. An input added to the window needs a row here, or
    // nothing in this test notices when changing it leaves the results marked as current.
    const InputChange<W> changes[] = {
        {"c", [](W *w) { retype(w->Curve->CoefficientC, "0.003"); }},
        {"b", [](W *w) { retype(w->Curve->CoefficientB, "0.02"); }},
        {"a", [](W *w) { retype(w->Curve->CoefficientA, "0.05"); }},
        {"Var(c)", [](W *w) { retype(w->Curve->VarC, "1e-6"); }},
        {"Cov(c,b)", [](W *w) { retype(w->Curve->CovCB, "0"); }},
        {"Cov(c,a)", [](W *w) { retype(w->Curve->CovCA, "0"); }},
        {"Var(b)", [](W *w) { retype(w->Curve->VarB, "1e-4"); }},
        {"Cov(b,a)", [](W *w) { retype(w->Curve->CovBA, "0"); }},
        {"Var(a)", [](W *w) { retype(w->Curve->VarA, "1e-5"); }},
        {"overdispersion", [](W *w) { retype(w->Curve->Dispersion, "2"); }},
        {"covariance choice", [](W *w) { w->Curve->Overdispersion->setCurrentText("Poisson"); }},
        {"aberrations", [](W *w) { retype(w->Aberrations, "90"); }},
        {"cells", [](W *w) { retype(w->Cells, "400"); }},
        {"a class of the distribution",
         [](W *w) {
             w->Distribution->setFocus();
             w->Distribution->setCurrentCell(2, 1);
             // The cell's editor has to be open and focused before the keys are sent, because they
             // go to whichever widget has the focus at that moment.
             processEvents();
             QTest::keyClicks(QApplication::focusWidget(), "7");
         }},
        {"t", [](W *w) { retype(w->ExposureTime, "2"); }},
        {"t0", [](W *w) { retype(w->LesionLifetime, "2"); }},
        {"D0", [](W *w) { retype(w->MeanLethalDose, "3.5"); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // Each change on a window as the main window fills it, not on the last one's inputs.
        forgetKeptInputs();
        // Calibrates the main window anew on each pass, so the changes do not add up: the pass for
        // the cells, for instance, still starts from 100 aberrations.
        CurveUncertaintyWindow *window = openUncertainty();
        ASSERT_NE(window, nullptr);
        processEvents();
        // Before a Count there is nothing to report.
        EXPECT_EQ(window->results(), Results::None);
        window->CountButton->click();
        // An ASSERT, because the checks after the change mean something only when the results were
        // current before it.
        ASSERT_EQ(window->results(), Results::Current);
        EXPECT_TRUE(window->StaleNotice->isHidden());
        EXPECT_TRUE(window->Methods->isEnabled());
        EXPECT_EQ(chartOpacity(window), 1.0);
        // Kept to show below that going out of date greys the old dose but does not alter its
        // text.
        const QString dose = window->Dose->text();

        change(window);
        EXPECT_EQ(window->results(), Results::Stale);
        EXPECT_FALSE(window->StaleNotice->isHidden());
        EXPECT_EQ(window->StaleNotice->text(), kStaleResultsNotice);
        // The element type is written out because the widgets are of different classes, from which
        // a braced list cannot deduce a common type.
        for (QWidget *result : std::initializer_list<QWidget *> {
                 window->Dose, window->Methods, window->Notes, window->ScaleResult,
                 window->PartialBody, window->PartialBodyNotes})
            EXPECT_FALSE(result->isEnabled()) << result->objectName().toStdString();
        EXPECT_LT(chartOpacity(window), 1.0) << "the chart too";
        EXPECT_EQ(window->Dose->text(), dose) << "greyed, not gone";
        expectReportRefused(window);
        // Clear takes Stale back to None. The notice goes and the tables are enabled again, as
        // there is no longer a result that could be out of date.
        window->ClearButton->click();
        EXPECT_EQ(window->results(), Results::None);
        EXPECT_TRUE(window->StaleNotice->isHidden());
        EXPECT_TRUE(window->Methods->isEnabled());
        window->CloseButton->click();
        // Lets the closing finish before the next pass looks for its own window of the same kind.
        processEvents();
    }
}

// The band's level only redraws the chart: the results stay current, the table as it was, and a
// report is made.
TEST_F(ToolWindowTest, UncertaintyBandLevelRedrawsWithoutACount)
{
    CurveUncertaintyWindow *window = openUncertainty();
    ASSERT_NE(window, nullptr);
    window->CountButton->click();
    ASSERT_EQ(window->results(), Results::Current);
    // The first x of the upper dose limit's line serves as the measure of the band in use. It is
    // read at the level the window opens with, index 0, which is 83 %.
    const double upper83 = window->Band.doseUcl->at(0).x();
    window->ChartLevel->setCurrentIndex(1);
    EXPECT_EQ(window->results(), Results::Current);
    EXPECT_GT(window->Band.doseUcl->at(0).x(), upper83) << "the 95 % band, wider";
    // Out of date, a change of level still draws the shown result, not the changed inputs'.
    retype(window->Cells, "1000");
    // The cells now read 1000 instead of 500, so a redraw from the inputs would use a yield of 0.1
    // instead of 0.2 and move the line. Finding exactly the first value again shows that the kept
    // result was drawn.
    window->ChartLevel->setCurrentIndex(0);
    EXPECT_EQ(window->results(), Results::Stale);
    EXPECT_EQ(window->Band.doseUcl->at(0).x(), upper83);
    // Row 1, column 2 of the methods table repeats the dose field, so the two must still agree
    // after both redraws.
    EXPECT_EQ(window->Methods->item(1, 2)->text(), window->Dose->text());
}

TEST_F(ToolWindowTest, UncertaintyRefusedCountLeavesNoOldResult)
{
    CurveUncertaintyWindow *window = openUncertainty();
    ASSERT_NE(window, nullptr);
    // Three filled classes give the results that rest on the distribution something to show. If
    // they had been empty from the start, finding them empty after the refusal would prove
    // nothing.
    window->Distribution->setCell(1, 1, "300");
    window->Distribution->setCell(1, 2, "30");
    window->Distribution->setCell(1, 3, "10");
    window->CountButton->click();
    ASSERT_EQ(window->results(), Results::Current);
    ASSERT_FALSE(window->IrradiatedCells->text().isEmpty());
    // A D0 of 0 is refused while the other inputs stay as they were in the Count that succeeded,
    // so what disappears below does so because of the refusal.
    retype(window->MeanLethalDose, "0");
    window->CountButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {"\"D0 [Gy] =\" must be greater than 0."});
    // A refused Count ends at None and not at Stale: the earlier results are removed, not greyed.
    EXPECT_EQ(window->results(), Results::None);
    EXPECT_TRUE(window->StaleNotice->isHidden());
    EXPECT_TRUE(window->Methods->isEnabled()) << "nothing greyed: nothing shown";
    for (QLineEdit *result : {window->Dose, window->ScaleResult, window->DispersionIndex,
                              window->UValue, window->IrradiatedCells})
        EXPECT_TRUE(result->text().isEmpty()) << result->objectName().toStdString();
    EXPECT_TRUE(window->Notes->toPlainText().isEmpty());
    EXPECT_TRUE(window->PartialBodyNotes->toPlainText().isEmpty());
    // The check begins at 1 in both directions and so leaves out row 0 and column 0. A cell that
    // has no item counts as empty.
    for (const QTableWidget *table : {window->Methods, window->PartialBody})
        for (int row = 1; row < table->rowCount(); ++row)
            for (int column = 1; column < 4; ++column)
                EXPECT_TRUE(!table->item(row, column)
                            || table->item(row, column)->text().isEmpty());
    // The chart is emptied together with the fields. A band left over from the earlier Count would
    // look like the answer to the refused inputs.
    for (const QLineSeries *series :
         {window->Band.curve, window->Band.bandUpper, window->Band.yield, window->Band.dose})
        EXPECT_EQ(series->count(), 0);
    // With no results the report is refused in the same words as with results out of date.
    expectReportRefused(window);
}

// --- The characteristic limits ------------------------------------------------------------------

TEST_F(ToolWindowTest, LimitsResultsGoOutOfDateWithEveryInput)
{
    using W = CharacteristicLimitsWindow;
    const InputChange<W> changes[] = {
        {"control aberrations", [](W *w) { retype(w->ControlAberrations, "5"); }},
        {"control cells", [](W *w) { retype(w->ControlCells, "2000"); }},
        {"background choice", [](W *w) { w->RateOption->click(); }},
        {"alpha", [](W *w) { retype(w->Alpha, "0.01"); }},
        {"beta", [](W *w) { retype(w->Beta, "0.2"); }},
        {"numbers of cells", [](W *w) { retype(w->CellNumbers, "50, 500"); }},
    };
    // One window serves all the passes here, so the changes add up: by the time alpha is changed,
    // the control is 5 aberrations in 2000 cells.
    CharacteristicLimitsWindow *window = openLimits();
    ASSERT_NE(window, nullptr);
    expectReportRefused(window);
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // Takes back the choice that the "background choice" pass makes. Otherwise the passes
        // after it would start with the rate option chosen, where the control counts are not the
        // background in use.
        window->ControlOption->click();
        window->CountButton->click();
        ASSERT_EQ(window->results(), Results::Current);
        EXPECT_TRUE(window->Table->isEnabled());
        // A snapshot of the table, compared after the change to show that the old numbers stay
        // readable while greyed.
        const QStringList shown = cellsOf(window->Table);
        change(window);
        EXPECT_EQ(window->results(), Results::Stale);
        EXPECT_FALSE(window->StaleNotice->isHidden());
        EXPECT_FALSE(window->Table->isEnabled());
        EXPECT_FALSE(window->Verdict->isEnabled());
        EXPECT_LT(chartOpacity(window), 1.0);
        EXPECT_EQ(cellsOf(window->Table), shown);
        expectReportRefused(window);
    }
    // The rate, once chosen, is an input too.
    window->RateOption->click();
    // Typed before the Count, so that the change to 0.002 further down is the one input that
    // differs from those counted.
    retype(window->BackgroundRate, "0.001");
    window->CountButton->click();
    ASSERT_EQ(window->results(), Results::Current);
    retype(window->BackgroundRate, "0.002");
    EXPECT_EQ(window->results(), Results::Stale);
    // A new Count makes them current, and the report is made.
    window->CountButton->click();
    EXPECT_EQ(window->results(), Results::Current);
    EXPECT_TRUE(window->StaleNotice->isHidden());
    EXPECT_TRUE(window->Table->isEnabled());
    EXPECT_EQ(chartOpacity(window), 1.0);
    window->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    // 0.002 is the rate of the last Count and 0.001 that of the one before, so this text shows
    // which Count the report is taken from.
    EXPECT_TRUE(report->RichEdit1->toPlainText().contains("0.002 aberrations per cell"));
}

TEST_F(ToolWindowTest, LimitsRefusedCountLeavesNoOldResult)
{
    CharacteristicLimitsWindow *window = openLimits();
    ASSERT_NE(window, nullptr);
    window->CountButton->click();
    ASSERT_EQ(window->results(), Results::Current);
    ASSERT_FALSE(window->Verdict->text().isEmpty());
    // An alpha of 2 cannot be a probability, so the Count is refused after one that had filled the
    // table, the verdict and the chart.
    retype(window->Alpha, "2");
    window->CountButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(window->results(), Results::None);
    EXPECT_TRUE(window->Table->isEnabled());
    // Rows are numbered from 1 here and items from 0, so the loop looks at items 0 to 5 of column
    // 1.
    for (int row = 1; row <= 6; ++row)
        EXPECT_TRUE(!window->Table->item(row - 1, 1)
                    || window->Table->item(row - 1, 1)->text().isEmpty());
    EXPECT_TRUE(window->Verdict->text().isEmpty());
    EXPECT_EQ(window->MinimumDoseSeries->count(), 0);
    EXPECT_EQ(window->DetectionDoseSeries->count(), 0);
    expectReportRefused(window);
}

// --- The batch ---------------------------------------------------------------------------------

// An edited row loses its own results at once; the summary and the chart go out of date. New band
// limits only sort the counted rows again.
TEST_F(ToolWindowTest, BatchEditedRowClearsItsResultsAndTheSummaryGoesOutOfDate)
{
    BatchWindow *window = openBatch();
    ASSERT_NE(window, nullptr);
    expectReportRefused(window);
    QAbstractItemModel *model = window->Table->model();
    // Reads through the model with row and column counted from 0: column 4 holds the dose and
    // column 9 the band.
    auto cell
        = [&](int row, int column) { return model->data(model->index(row, column)).toString(); };
    const int columns[] = {0, 1, 2}; // sample, aberrations, cells
    for (int column : columns) {
        SCOPED_TRACE(column);
        // Counted anew on each pass, because the edit of the pass before left row 1 without
        // results and the summary out of date.
        window->CountButton->click();
        // The click only starts the Count, which runs on after it returns. Nothing can be said
        // about the results before the wait is over.
        waitForBatch(window);
        ASSERT_EQ(window->results(), Results::Current);
        EXPECT_TRUE(window->StatusLabel->isEnabled());
        window->BandsEdit->setText("0.5; 3");
        // setText does not send editingFinished, the signal a user's Enter or leaving the field
        // would give, so the test sends it itself.
        window->BandsEdit->editingFinished();
        EXPECT_EQ(window->results(), Results::Current) << "the bands only sort again";
        ASSERT_FALSE(cell(1, 4).isEmpty());
        // The dose of sample C, a row that is not edited, to show that the clearing stops at the
        // edited row.
        const QString otherDose = cell(2, 4);

        // The edits add up over the passes: first the name becomes B2, then the row holds 300 in
        // 500 cells, then 300 in 300. The name alone clears the row's results too, although it
        // does not enter the dose.
        model->setData(model->index(1, column), column == 0 ? "B2" : "300", Qt::EditRole);
        EXPECT_EQ(cell(1, 4), "") << "the edited row's dose";
        EXPECT_EQ(cell(1, 9), "") << "and its band";
        EXPECT_EQ(cell(2, 4), otherDose) << "the other rows keep theirs";
        // The summary is written again at once: the edited row has no dose, so it moves to the
        // rows in no band and is named there as not counted yet.
        EXPECT_TRUE(window->StatusLabel->text().endsWith("in no band: 1 (1 not counted yet)"))
            << window->StatusLabel->text().toStdString();
        EXPECT_EQ(window->results(), Results::Stale);
        EXPECT_FALSE(window->StaleNotice->isHidden());
        EXPECT_FALSE(window->StatusLabel->isEnabled());
        EXPECT_LT(chartOpacity(window), 1.0);
        expectReportRefused(window);
    }
    // A pasted row too.
    window->CountButton->click();
    waitForBatch(window);
    // Tabs between the cells and a line end after the row, as spreadsheets put a copied row on the
    // clipboard. The end of the line must not spoil the last cell.
    QApplication::clipboard()->setText(QStringLiteral("D\t7\t800\r\n"));
    window->Table->setFocus();
    // The current cell is where the pasted text starts. Row 3 is the first one below the three
    // samples.
    window->Table->setCurrentIndex(model->index(3, 0));
    QTest::keySequence(window->Table, QKeySequence::Paste);
    EXPECT_EQ(cell(3, 0), "D");
    EXPECT_EQ(window->results(), Results::Stale);
}

TEST_F(ToolWindowTest, BatchRefusedCountLeavesNoOldResult)
{
    BatchWindow *window = openBatch();
    ASSERT_NE(window, nullptr);
    window->CountButton->click();
    waitForBatch(window);
    QAbstractItemModel *model = window->Table->model();
    ASSERT_FALSE(model->data(model->index(0, 4)).toString().isEmpty());
    // Band limits that fall instead of rise make the Count refuse, although the samples themselves
    // are in order.
    window->BandsEdit->setText("3; 1");
    window->CountButton->click();
    EXPECT_FALSE(dialogs.messages.empty());
    // The refusal comes before any counting is started, which is why there is no wait for the
    // batch here.
    EXPECT_FALSE(window->counting());
    EXPECT_EQ(window->results(), Results::None);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model->data(model->index(row, 0)).toString().isEmpty(), false) << "samples stay";
        EXPECT_EQ(model->data(model->index(row, 4)).toString(), "") << row;
    }
    // Looks at the rows behind the table as well, since a dose kept there could still reach
    // whatever is written from them.
    for (const BatchRow &row : window->shownRows())
        EXPECT_TRUE(row.count.dose.empty());
    expectReportRefused(window);
}

// A cancelled Count's results are current: the report is made and says how far it got.
TEST_F(ToolWindowTest, BatchCancelledCountIsReportedAsCancelled)
{
    BatchWindow *window = openBatch();
    ASSERT_NE(window, nullptr);
    // Enough samples that the Count is still running when the key arrives. With the three of
    // openBatch it could be over before that.
    window->setSamples(generatedSamples(2000));
    ASSERT_TRUE(activate(window));
    window->CountButton->click();
    // An ASSERT, because Esc in a window that is not counting would close it, and the rest of the
    // test would have no window to look at.
    ASSERT_TRUE(window->counting());
    // Esc while counting cancels; it does not close the window.
    QTest::keyClick(window->Table, Qt::Key_Escape);
    waitForBatch(window);
    EXPECT_NE(existingWindow(WindowKind::Batch), nullptr);
    ASSERT_TRUE(window->StatusLabel->text().contains(QStringLiteral("cancelled after")));
    EXPECT_EQ(window->results(), Results::Current);
    auto *report = viewBatchReport(window);
    ASSERT_NE(report, nullptr);
    const QString text = report->RichEdit1->toPlainText();
    // How many samples were done depends on the speed of the machine, so the pattern accepts any
    // number there and fixes the 2000 and the wording.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("The Count was cancelled after \\d+ of 2000 samples: the others are not "
                       "estimated."))))
        << text.left(400).toStdString();
}

// --- The keys -----------------------------------------------------------------------------------

// Enter in a field counts; in a table's cell it only takes the cell's text. Esc closes.
TEST_F(ToolWindowTest, EnterCountsFromAFieldAndEscCloses)
{
    CurveUncertaintyWindow *window = openUncertainty();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(window));
    window->Distribution->setFocus();
    window->Distribution->setCurrentCell(0, 1);
    processEvents();
    QWidget *editor = QApplication::focusWidget();
    // Makes sure that the focus is in the cell's line editor. The keys below would otherwise go to
    // another widget and the test would say nothing about Enter in a cell.
    ASSERT_NE(qobject_cast<QLineEdit *>(editor), nullptr);
    QTest::keyClicks(editor, "400");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(window->results(), Results::None) << "Enter in a cell counts nothing";
    // The row is 0 for setCurrentCell and 1 for cell(): both mean the same place in the grid.
    EXPECT_EQ(window->Distribution->cell(1, 1), "400");
    // The class is emptied again so that the Counts below rest on the fields alone.
    window->Distribution->setCell(1, 1, "");

    QTest::keyClick(window->Cells, Qt::Key_Return);
    EXPECT_EQ(window->results(), Results::Current);
    EXPECT_FALSE(window->Dose->text().isEmpty());
    retype(window->Cells, "400");
    // The retyped cells made the results stale, so finding them current again shows that this key
    // started a new Count. The keypad sends Key_Enter, the main keyboard Key_Return.
    QTest::keyClick(window->Cells, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window->results(), Results::Current) << "Enter on the keypad too";
    // A read-only result or a button is no input: Enter there does nothing.
    retype(window->Cells, "300");
    QTest::keyClick(window->Dose, Qt::Key_Return);
    QTest::keyClick(window->ClearButton, Qt::Key_Return);
    // Stale excludes both mishaps at once: a Count would have made the results current, and a
    // press of Clear would have left none.
    EXPECT_EQ(window->results(), Results::Stale);
    EXPECT_TRUE(dialogs.messages.empty());

    QTest::keyClick(window->Cells, Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::CurveUncertainty), nullptr);
    EXPECT_TRUE(mainWindow().isEnabled());
}

// The buttons across the top answer to Alt and their letter.
TEST_F(ToolWindowTest, TopButtonsHaveMnemonics)
{
    CharacteristicLimitsWindow *window = openLimits();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(window));
    // The focus is put in a text field, so that Alt and a letter are tried from where the user
    // would be typing.
    window->ControlAberrations->setFocus();
    pressAlt(window, Qt::Key_C);
    EXPECT_EQ(window->results(), Results::Current) << "Alt+C counts";
    pressAlt(window, Qt::Key_R);
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr) << "Alt+R views the report";
    report->SpeedButton4->click();
    // The report took the keyboard when it opened. Shortcuts answer in the active window, so this
    // one has to be active again before the next key.
    ASSERT_TRUE(activate(window));
    pressAlt(window, Qt::Key_L);
    EXPECT_EQ(window->results(), Results::None) << "Alt+L clears";
    // Closing comes last, since the keys before it need the window.
    pressAlt(window, Qt::Key_O);
    EXPECT_EQ(existingWindow(WindowKind::CharacteristicLimits), nullptr) << "Alt+O closes";
}

} // namespace
} // namespace orbela::test
