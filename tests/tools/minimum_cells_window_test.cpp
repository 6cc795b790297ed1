// The minimum-number-of-cells window as the user works it from the main window.
#include "app/main_window.h"
#include "support/window_test.h"
#include "tools/minimum_cells_window.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QLineSeries>
#include <QPushButton>

namespace orbela::test {
namespace {

// Drives the minimum-number-of-cells window through the widgets a user touches: the coefficients
// go into the main window, a click there opens the window or refuses, and dose and cell count are
// then typed and counted. The Count borrows the main window's own Count for the dose limits, so
// the tests read results from the small window and also check that the main window's fields and
// series are empty again afterwards. Message and error boxes are collected in the fixture's
// dialogs lists, which tests clear between steps when they need an exact list.
class McellWindow : public WindowTest
{
protected:
    // Returns null when the click opened no window, so callers assert on the result before using
    // it. The arguments run c, b, a, the order of Edit1 to Edit3.
    TForm5 *open(const char *c, const char *b, const char *a)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText(b);
        w.Edit3->setText(a);
        w.BitBtn2->click();
        return existingWindowAs<TForm5>(WindowKind::MinimumCells);
    }

    TForm5 *openExampleCurve() { return open("0.001", "0.02", "0.06"); }

    void count(TForm5 *mcell, const char *dose, const char *cells)
    {
        mcell->Edit1->setText(dose);
        mcell->Edit2->setText(cells);
        mcell->BitBtn2->click();
    }

    // Checks that a Count has left no trace in the main window, whose fields it fills with the
    // count handed on and whose own Count it runs.
    void expectMainClean()
    {
        TForm1 &w = mainWindow();
        // A braced list in a range-for needs one element type. Edit4 and Edit5 are cast to the
        // base class so that they can stand beside the plain line edits.
        for (QLineEdit *e : {static_cast<QLineEdit *>(w.Edit4), static_cast<QLineEdit *>(w.Edit5),
                             w.Edit6, w.Edit7, w.Edit8, w.Edit9, w.Edit10, w.Edit11})
            EXPECT_EQ(e->text(), "0") << e->objectName().toStdString();
        for (QLineSeries *s : {w.Series1, w.Series3, w.Series4, w.Series5, w.Series6, w.Series7})
            EXPECT_EQ(s->count(), 0) << s->objectName().toStdString();
    }
};

TEST_F(McellWindow, OpensWithTheCurveAndLeavesTheMainWindowEmpty)
{
    TForm1 &w = mainWindow();
    // Leaves a count and a chart point behind first, so that the zeros checked below prove that
    // opening the window cleared them.
    w.Edit4->setText("100");
    w.Series1->append(1, 1);
    TForm5 *mcell = openExampleCurve();
    ASSERT_NE(mcell, nullptr);
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(mcell->windowTitle(), w.windowTitle());
    EXPECT_EQ(mcell->Series2->count(), 1000);
    // The comparison is exact, so the expected value is written with this grouping of the terms;
    // another order of the additions could differ in the last bit.
    EXPECT_EQ(mcell->Series2->at(100).y(), (1.0 * 0.02 + 0.001) + (1.0 * 0.06) * 1.0)
        << "the curve of the coefficients";
    EXPECT_EQ(mcell->coefficients.a, 0.06);
    EXPECT_EQ(w.Edit4->text(), "0");
    EXPECT_EQ(w.Series1->count(), 0);
    for (QLineEdit *e :
         {static_cast<QLineEdit *>(mcell->Edit1), static_cast<QLineEdit *>(mcell->Edit2),
          mcell->Edit3, mcell->Edit4, mcell->Edit5})
        EXPECT_EQ(e->text(), "0");
}

TEST_F(McellWindow, ACoefficientThatDoesNotReadLeavesTheMainWindowUsable)
{
    // A text that cannot be read goes to the error list, while an empty one below goes to the
    // message list. In both cases the main window must stay enabled, since no second window exists
    // to enable it again.
    TForm5 *mcell = open(".", "0.02", "0.06");
    EXPECT_EQ(mcell, nullptr);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "'.' is not a valid floating point value");
    EXPECT_TRUE(mainWindow().isEnabled());

    mainWindow().Edit1->setText("");
    mainWindow().BitBtn2->click();
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Please first fit the coefficients to the calibration curve."});
}

TEST_F(McellWindow, CountsTheExpectedAberrations)
{
    struct Case
    {
        const char *dose, *cells;
        const char *yield, *lcl, *ucl;
        const char *message; // nullptr: none
    };
    // At 1 Gy the yield is 0.06 + 0.02 + 0.001 = 0.081. With 3716 cells the expected count stays
    // below the bound of 301; with 3717 it is 301.077 and the Count refuses.
    const Case cases[] = {
        {"1", "500", "0.081", nullptr, nullptr, nullptr}, // 40.5 handed on as 40
        {"1", "3716", "0.081", nullptr, nullptr, nullptr}, // 300.996 → 300
        {"1", "3717", "0", "0", "0",
         "Either the dose or the number of cells is too high. Please use Method 1 to estimate."},
        {"0", "1999999999", "0.001", nullptr, nullptr,
         "Either the dose or the number of cells is too high. Please use Method 1 to estimate."},
        {"0", "2000000000", "0", "0", "0", "Number of cells is too large!"},
    };
    TForm5 *mcell = openExampleCurve();
    ASSERT_NE(mcell, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dose) + " Gy in " + c.cells);
        // One window serves the whole table, so the messages of the previous row must go before
        // the size is checked.
        dialogs.messages.clear();
        count(mcell, c.dose, c.cells);
        if (c.message) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0], c.message);
            // The row with 3717 cells follows one that left 0.081 here, so the 0 also shows that a
            // refusal removes the earlier yield.
            EXPECT_EQ(mcell->Edit3->text(), "0");
            EXPECT_EQ(mcell->Series1->count(), 0);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(mcell->Edit3->text(), c.yield);
            EXPECT_NE(mcell->Edit5->text(), "0");
            EXPECT_GT(mcell->Series4->count(), 1);
        }
        // Holds after refusals and after successful counts alike: what was handed to the main
        // Count is taken back once the limits are read.
        expectMainClean();
    }
}

TEST_F(McellWindow, GivesTheLimitsOfTheMainCount)
{
    TForm5 *mcell = open("0.00287153239575", "0.02298132394675", "0.04285079376594");
    ASSERT_NE(mcell, nullptr);
    // The yield times 500 cells is 100.61, handed on as 100. The limits below therefore belong to
    // 100 aberrations, not to the fractional count.
    count(mcell, "1.9", "500");
    EXPECT_EQ(mcell->Edit3->text(), "0.201227413389618");
    EXPECT_EQ(mcell->Edit4->text(), "1.6818"); // the limits of 100 aberrations in 500 cells
    EXPECT_EQ(mcell->Edit5->text(), "2.1155");
    // Markers: the dose line rises 0..0.21 (y <= 0.201227... + 0.01), 22 points of 0.01.
    EXPECT_EQ(mcell->Series1->count(), 22);
    EXPECT_EQ(mcell->Series1->at(0), QPointF(1.9, 0));
    // The yield line runs while x <= 1.9 + 0.01: the double sum of 191 steps is 1.9100000000000015,
    // above the bound, so it ends at 1.90 with 191 points.
    EXPECT_EQ(mcell->Series3->count(), 191);
    EXPECT_EQ(mcell->Series4->at(0).x(), 1.6818);
    EXPECT_EQ(mcell->Series5->at(0).x(), 2.1155);
    expectMainClean();
    EXPECT_TRUE(dialogs.messages.empty());

    mcell->BitBtn4->click(); // Clear keeps the curve
    EXPECT_EQ(mcell->Series2->count(), 1000);
    EXPECT_EQ(mcell->Series1->count(), 0);
    EXPECT_EQ(mcell->Series4->count(), 0);
    EXPECT_EQ(mcell->Edit1->text(), "0");
    EXPECT_EQ(mcell->Edit5->text(), "0");
}

TEST_F(McellWindow, EmptyInputsStraightLinesAndNoCells)
{
    TForm5 *mcell = open("0", "0.05", "0");
    ASSERT_NE(mcell, nullptr);
    count(mcell, "", "500"); // an empty dose counts as 0: the yield is c
    EXPECT_EQ(mcell->Edit1->text(), "0");
    EXPECT_EQ(mcell->Edit3->text(), "0");
    // The expected count is 0.05 * 1000 = 50, so the missing limits come from the straight line
    // and not from an empty observation.
    count(mcell, "1", "1000"); // a straight line: no limits, the markers at dose 0
    EXPECT_EQ(mcell->Edit3->text(), "0.05");
    EXPECT_EQ(mcell->Edit4->text(), "0");
    EXPECT_EQ(mcell->Edit5->text(), "0");
    EXPECT_EQ(mcell->Series4->at(0).x(), 0);

    // No cells: the main Count refuses, this one goes on with its markers at dose 0.
    dialogs.messages.clear();
    count(mcell, "1", "");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "The number of cells observed is too small.Please, change the number of cells.");
    EXPECT_EQ(mcell->Edit4->text(), "0");
    EXPECT_GE(mcell->Series4->count(), 1);
    EXPECT_EQ(mcell->Series4->at(0).x(), 0);
    expectMainClean();
}

TEST_F(McellWindow, CloseRestoresTheMainWindowAndReopeningTakesAFreshCopy)
{
    TForm5 *mcell = openExampleCurve();
    ASSERT_NE(mcell, nullptr);
    mcell->BitBtn3->click();
    EXPECT_TRUE(mainWindow().isMinimized());
    mcell->BitBtn1->click();
    // The lookup for the closed window waits until pending events have run; the pointer mcell must
    // not be used after this.
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::MinimumCells), nullptr);
    EXPECT_FALSE(mainWindow().isMinimized());
    EXPECT_TRUE(mainWindow().isEnabled());
    // Zeros are accepted here as coefficients. The copy must show the new 0 for a, not the 0.06 of
    // the first opening.
    TForm5 *again = open("0", "0", "0");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->coefficients.a, 0);
    count(again, "2", "1000"); // a flat curve: every count is 0
    EXPECT_EQ(again->Edit3->text(), "0");
}

} // namespace
} // namespace orbela::test
