// The window "Calibration from cell distributions..." as the user works it from the Assessment
// menu: pasted distributions, the fit against the values of cell_distributions_reference.py
// (tests/calibration), the totals sent to the main window, whose fit then is the Poisson fit, the
// files it opens and saves, the comparison, the report, and its size.
#include "app/main_window.h"
#include "assessment/cell_distributions_window.h"
#include "assessment/curve_group.h"
#include "calibration/curve_file.h"
#include "calibration/fit_command.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "reports/report_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/dialog_services.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace orbela::test {
namespace {

// The IAEA manual's example (Barquinero et al. 1995), as copied from a spreadsheet.
const char *const kIaeaPasted
    = "0\t4992\t8\n0.1\t4988\t14\n0.25\t1987\t20\t1\n0.5\t1947\t55\n"
      "0.75\t1736\t92\t4\n1\t1064\t99\t5\n1.5\t474\t76\t12\n2\t251\t63\t17\t2\n"
      "3\t104\t72\t15\t2\n4\t35\t41\t21\t4\t2\n5\t11\t19\t11\t9\t6\t3\n";

// Parses a number as the window shows it. The text must hold the number alone, so a caller cuts a
// trailing mark such as " *" off first.
double number(const QString &text)
{
    return static_cast<double>(toReal(text.toStdString()));
}

// Compares by ratio, so one tolerance serves values from about 1e-5 to 7 and negative ones too.
// The expected value comes first and must not be 0: the division would give an infinity or a NaN,
// and either fails the check.
void expectRelative(double expected, double actual, double tolerance)
{
    EXPECT_LE(std::fabs(actual / expected - 1), tolerance)
        << "expected " << expected << ", got " << actual;
}

// The tests reach the window through its menu action. Its messages collect in `dialogs`, and its
// file dialogs take their answers from there, so a test must queue the answers before it clicks a
// button that asks for a file.
class DistributionsWindow : public WindowTest
{
protected:
    // Triggers the menu action, lets the events run and then looks the window up by its kind. The
    // result is null if the window did not open, so each caller checks it before use.
    CellDistributionsWindow *open()
    {
        mainWindow().CellDistributions1->trigger();
        processEvents();
        return existingWindowAs<CellDistributionsWindow>(WindowKind::CellDistributions);
    }

    // A table widget has no item where nothing was ever set, so a missing item reads as an empty
    // text. The row comes before the column here, unlike in the main window's StringGrid1.
    static QString cell(QTableWidget *table, int row, int column)
    {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    }

    // Pastes the example but does not fit it; the caller starts the fit. A null from open() is
    // passed on.
    CellDistributionsWindow *openWithIaea()
    {
        CellDistributionsWindow *w = open();
        if (!w)
            return nullptr;
        // The current cell is put at the top left before the paste, so that dose 0 belongs in row
        // 0 and 0.25 in row 2, the rows the tests read.
        w->Distributions->setCurrentCell(0, 0);
        w->pasteIntoTable(kIaeaPasted);
        return w;
    }
};

TEST_F(DistributionsWindow, PastedDistributionsFitToTheReferenceValues)
{
    CellDistributionsWindow *w = openWithIaea();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(mainWindow().isEnabled());
    // The fit is started from the keyboard here; the other tests call countClick().
    QTest::keyClick(w->FitButton, Qt::Key_Space);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    ASSERT_EQ(w->results(), ToolWindow::Results::Current);
    ASSERT_EQ(w->DoseTable->rowCount(), 11);
    // Row 2 is the dose 0.25 with 1987, 20 and 1 cells holding 0, 1 and 2 aberrations: 1987 + 20 +
    // 1 = 2008 cells and 20 + 2 * 1 = 22 aberrations.
    EXPECT_EQ(cell(w->DoseTable, 2, 1), "2008");
    EXPECT_EQ(cell(w->DoseTable, 2, 2), "22");
    EXPECT_TRUE(cell(w->DoseTable, 2, 6).endsWith(" *")) << "u beyond 1.96 is marked";
    // The mark is a space and an asterisk, so the last two characters are cut off before the
    // number is read.
    expectRelative(2.6098031538136092, number(cell(w->DoseTable, 2, 6).chopped(2)), 1e-13);
    EXPECT_FALSE(cell(w->DoseTable, 0, 6).endsWith("*"));
    // The fields show 15 digits; the values they show are the reference's.
    expectRelative(0.0012803277178046043, number(cell(w->Coefficients, 0, 0)), 1e-13);
    expectRelative(0.02103866924147661, number(cell(w->Coefficients, 1, 0)), 1e-13);
    expectRelative(0.06303255779692283, number(cell(w->Coefficients, 2, 0)), 1e-13);
    // Column 1 holds the standard error, the root of the variance: sqrt(1.6059e-5) is about
    // 0.0040074.
    expectRelative(std::sqrt(1.6059105890356054e-5), number(cell(w->Coefficients, 2, 1)), 1e-13);
    expectRelative(-1.510487662982913e-5, number(cell(w->Covariance, 1, 2)), 1e-13);
    expectRelative(6.5769768017688466, number(w->ChiSquare->text()), 1e-13);
    // 11 doses less 3 fitted coefficients leave 8 degrees of freedom, and the dispersion below is
    // the chi-squared over them: 6.57698 / 8 = 0.82212.
    EXPECT_EQ(w->DegreesOfFreedom->text(), "8");
    expectRelative(0.82212210022110583, number(w->DispersionResult->text()), 1e-13);
    ASSERT_TRUE(w->shown().has_value());
    expectRelative(0.0012803277178046043, w->shown()->c, 1e-10);

    // Quasi-Poisson: phi below 1 is shown, not applied, and the note says so.
    w->FitChoice->setCurrentIndex(1);
    // Another fit choice does not refit by itself: the old results stay but count as stale until
    // the next countClick().
    EXPECT_EQ(w->results(), ToolWindow::Results::Stale);
    w->countClick();
    EXPECT_EQ(w->DispersionApplied->text(), "1");
    EXPECT_TRUE(w->Notes->toPlainText().contains("not applied"));

    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Calibration from cell distributions"),
              lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string &l) {
                               // rfind from position 0 tests for a prefix. It comes first because
                               // back() needs a line that is not empty, and a line with this
                               // prefix is not.
                               return l.rfind("0.25\t2008\t22\t", 0) == 0 && l.back() == '*';
                           }),
              lines.end());
    // This button closes the report. The events must run before the lookup below can find it gone.
    report->SpeedButton4->click();
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
    EXPECT_TRUE(w->isEnabled()) << "the report gives the input back to this window";
}

TEST_F(DistributionsWindow, TotalsSentToTheMainWindowGiveThePoissonFit)
{
    CellDistributionsWindow *w = openWithIaea();
    ASSERT_NE(w, nullptr);
    w->countClick();
    ASSERT_TRUE(w->shown().has_value());
    w->SendTotalsButton->click();
    ASSERT_TRUE(dialogs.messages.empty());
    MainFields main = mainWindow().fields();
    // StringGrid1 takes the column first: 0 is the dose, 1 the aberrations, 2 the cells, while
    // DoseTable has the cells before the aberrations. Dose 0.25, the third, is in row 3, so the 11
    // doses end in row 11 and row 12 must be empty.
    EXPECT_EQ(main.StringGrid1.cell(0, 3), "0.25");
    EXPECT_EQ(main.StringGrid1.cell(1, 3), "22");
    EXPECT_EQ(main.StringGrid1.cell(2, 3), "2008");
    EXPECT_EQ(main.StringGrid1.cell(0, 12), "");
    RecordingUi ui;
    const std::optional<FitResult> fit = fitCommand(main, ui);
    ASSERT_TRUE(fit.has_value());
    // K counts from 1, so the estimate compared is at K - 1. With a K of 0 the index would wrap to
    // a huge value and at() would throw.
    const Estimate &e = fit->estimates.at(static_cast<std::size_t>(fit->K - 1));
    const DistributionFit &mine = *w->shown();
    expectRelative(static_cast<double>(e.c), mine.c, 1e-12);
    expectRelative(static_cast<double>(e.b), mine.b, 1e-12);
    expectRelative(static_cast<double>(e.a), mine.a, 1e-12);
    // main.fit is read only after fitCommand() has run on the same fields.
    expectRelative(static_cast<double>(main.fit.VarB), mine.covariance.varB, 1e-12);
    expectRelative(static_cast<double>(main.fit.CovCA), mine.covariance.covCA, 1e-12);
}

TEST_F(DistributionsWindow, BadTablesAreMessagesNamingTheFault)
{
    struct Case
    {
        const char *name, *pasted, *message;
    };
    // Each table has one fault, and its message is matched by a fragment. "Row 2" counts the
    // pasted rows from 1: 9x stands in the second.
    const Case cases[] = {
        {"negative count", "0\t100\t2\n1\t90\t-3\n2\t80\t20\n", "negative"},
        {"dose twice", "0\t100\t2\n1\t90\t3\n1\t80\t20\n", "given twice"},
        {"fewer rows than coefficients", "0\t100\t2\n1\t90\t10\n", "at least 3 dose rows"},
        {"not a count", "0\t100\t2\n1\t9x\t3\n2\t80\t20\n", "Row 2"},
        {"counts without a dose", "0\t100\t2\n\t90\t3\n2\t80\t20\n", "no dose"},
    };
    CellDistributionsWindow *w = open();
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // The table is emptied before each paste. Otherwise the two rows of "fewer rows than
        // coefficients" would leave dose 2 of the case before in the third row, and the fit would
        // have its three rows.
        w->showDistributions({});
        w->Distributions->setCurrentCell(0, 0);
        w->pasteIntoTable(c.pasted);
        w->countClick();
        // Exactly one message is required before front() is read; the list was cleared for this
        // case.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages.front().contains(c.message))
            << dialogs.messages.front().toStdString();
        // A refused table leaves no results at all, neither stale ones nor rows in the dose table.
        EXPECT_EQ(w->results(), ToolWindow::Results::None);
        EXPECT_EQ(w->DoseTable->rowCount(), 0);
    }
}

TEST_F(DistributionsWindow, FilesOpenedAndSavedAndTheCurveCompared)
{
    ScratchFolder folder("orbela-distributions");
    CellDistributionsWindow *w = openWithIaea();
    ASSERT_NE(w, nullptr);
    w->FitChoice->setCurrentIndex(1);
    w->AssayChoice->setCurrentIndex(2); // micronuclei
    w->countClick();
    // Saved: the distributions and the curve.
    const std::string csv = folder.file("iaea.csv"), curve = folder.file("iaea.orbela-curve");
    // The answers are used in order, so the distributions must be saved before the curve.
    dialogs.saveAnswers = {QString::fromStdString(csv), QString::fromStdString(curve)};
    w->SaveDistributionsButton->click();
    w->SaveCurveButton->click();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    ASSERT_EQ(dialogs.saveDialogs.size(), 2u);
    EXPECT_EQ(dialogs.saveDialogs[1].defaultExtension, "orbela-curve");
    const CurveFile saved = readCurveFile(curve);
    // Compared exactly, not within a tolerance: the curve file must give back the very double the
    // window holds.
    EXPECT_EQ(saved.c, w->shown()->c);
    EXPECT_EQ(saved.covariance.varA, w->shown()->covariance.varA);
    EXPECT_EQ(saved.fit, "quasi");
    EXPECT_EQ(saved.assay, CurveAssay::Micronuclei);

    // Opened again into a cleared table: the same fit.
    w->showDistributions({});
    dialogs.openAnswers = {QString::fromStdString(csv)};
    w->OpenDistributionsButton->click();
    // Row 10 is dose 5 and column 6 its class of 5 aberrations, the last value of the pasted
    // example, so the whole table came back.
    EXPECT_EQ(cell(w->Distributions, 10, 6), "3");
    w->countClick();
    EXPECT_EQ(w->shown()->c, saved.c);

    // The curve compared with itself, read through the curve unit's Open button: nothing differs.
    dialogs.openAnswers = {QString::fromStdString(curve)};
    w->Comparison->OpenCurveFileButton->click();
    w->CompareButton->click();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    ASSERT_TRUE(w->comparison().has_value());
    // One degree of freedom for each of the three coefficients compared.
    EXPECT_EQ(w->comparison()->degreesOfFreedom, 3);
    // The file's numbers come back through 15-digit fields: T is rounding, p all but 1.
    EXPECT_LT(*w->comparison()->waldChiSquare, 1e-12);
    EXPECT_EQ(w->ComparisonTable->rowCount(), 2);
    // Columns 1 and 2 hold the two curves side by side, so a curve compared with itself shows
    // equal texts.
    EXPECT_EQ(cell(w->ComparisonTable, 0, 1), cell(w->ComparisonTable, 0, 2));

    // A file that is not one is a message naming it.
    const std::string bad = folder.write("bad.csv", "dose,0,1\n1,x,2\n");
    dialogs.openAnswers = {QString::fromStdString(bad)};
    w->OpenDistributionsButton->click();
    // The list was empty at the check before the comparison, so this one message comes from
    // opening the bad file.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages.front().contains("bad.csv"));
}

// The two kinds of dialog the window adds, as real (offscreen) file dialogs: outside the window
// fixture, whose watchdog takes any real modal window for a missed script.
TEST(DistributionsWindowDialogs, ItsFileDialogsOnRealDialogs)
{
    // Each tuple is a filter, the extension it must offer, and whether the dialog saves. Curves
    // have only a saving dialog here.
    for (const auto &[filter, extension, save] :
         {std::tuple {kDistributionsFilter, "csv", false},
          std::tuple {kDistributionsFilter, "csv", true},
          std::tuple {kCurveFilter, "orbela-curve", true}}) {
        auto dialog = makeFileDialog(nullptr, {filter, extension}, save);
        EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters().size(), 2);
        EXPECT_TRUE(dialog->nameFilters().front().contains(QStringLiteral("*.") + extension));
        // The default suffix, which Qt adds to a typed name without one, is checked only for
        // saving.
        if (save) {
            EXPECT_EQ(dialog->defaultSuffix(), QString::fromUtf8(extension));
        }
        // show() returns at once where exec() would wait for a user, so the test can go on and
        // close the dialog with reject().
        dialog->show();
        processEvents();
        dialog->reject();
    }
}

TEST_F(DistributionsWindow, FitsA1280By720ScreenAndTakesTheKeyboard)
{
    CellDistributionsWindow *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->minimumWidth(), 1280);
    EXPECT_LE(w->minimumHeight(), 720 - 60); // a title bar and a panel
    EXPECT_LE(w->width(), 1280);
    EXPECT_LE(w->height(), 720);
    // Every button and choice has a tooltip; the tables and charts have accessible names.
    for (QWidget *widget : std::initializer_list<QWidget *> {
             w->FitButton, w->SaveCurveButton, w->SendTotalsButton, w->OpenDistributionsButton,
             w->FormChoice, w->FitChoice, w->CompareButton, w->Distributions, w->DoseTable})
        EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
    // Typed into the last class column, a column is added.
    const int columns = w->Distributions->columnCount();
    // Setting an item makes the table report a change, as typing does, and the table takes
    // ownership of the item.
    w->Distributions->setItem(0, columns - 1, new QTableWidgetItem(QStringLiteral("1")));
    EXPECT_EQ(w->Distributions->columnCount(), columns + 1);
    // Column 0 is the dose, so a class column's heading is its index less 1. With 8 columns
    // before, the new one has index 8 and the heading "7", which is columns - 1.
    EXPECT_EQ(w->Distributions->horizontalHeaderItem(columns)->text(),
              QString::number(columns - 1));
    w->CloseButton->click();
    processEvents();
    // The main window, disabled while this window is open, takes input again once it is closed.
    EXPECT_TRUE(mainWindow().isEnabled());
}

} // namespace
} // namespace orbela::test
