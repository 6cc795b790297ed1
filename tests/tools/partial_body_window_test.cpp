// The partial-body exposure window as the user works it from the main window.
#include "app/main_window.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "tools/partial_body_window.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace orbela::test {
namespace {

// Drives the partial-body tool through its real widgets: coefficients go into the main window, a
// click opens the tool, counts go into its grid, and the result fields, recorded dialogs and
// window states are checked. The two windows are tested together because the tool disables the
// main window while open and its Count also runs the main window's Count. Grid cells are addressed
// as (column, row) with the headings in row 0, so class n sits in row n + 1. currentRow() and
// setCurrentCell() leave the headings out, so there class n is row n. Later tests type, tab and
// drag in the grid instead of setting cells directly.
class PbeWindow : public WindowTest
{
protected:
    // The defaults form the curve c + b·D + a·D². The result is null if the click opened no tool,
    // so callers assert on it before using it.
    TForm3 *open(const char *c = "0.001", const char *b = "0.02", const char *a = "0.06")
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText(b);
        w.Edit3->setText(a);
        w.BitBtn3->click();
        return existingWindowAs<TForm3>(WindowKind::PartialBody);
    }

    // Values fill the count column from class 0 downwards, and rows past the end of the list keep
    // what they had. {"450", "30"} means 450 cells in class 0 and 30 in class 1.
    static void setCounts(TForm3 *pbe, std::initializer_list<const char *> counts)
    {
        int row = 1;
        for (const char *count : counts)
            pbe->StringGrid1->setCell(1, row++, count);
    }
};

TEST_F(PbeWindow, OpensOnlyWithCoefficients)
{
    TForm1 &w = mainWindow();
    w.Edit2->setText("");
    w.BitBtn3->click();
    // Comparing the whole vector also proves that the message appears only once.
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Please first fit the coefficients to the calibration curve."});
    EXPECT_EQ(existingWindow(WindowKind::PartialBody), nullptr);
    // An opened tool would have disabled the main window, so this confirms that the refusal left
    // it usable.
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(PbeWindow, OpenerSetsD0CaptionAndClearsTheMainObservation)
{
    TForm1 &w = mainWindow();
    // Leftovers of an earlier observation, set before open() so that the checks below can see them
    // reset.
    w.Edit4->setText("100");
    w.Edit9->setText("0.2000");
    w.Series1->append(1, 1);
    w.Series2->append(0, 0.1);
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(pbe->windowTitle(), w.windowTitle());
    EXPECT_EQ(pbe->size(), QSize(770, 539));
    EXPECT_EQ(pbe->Edit19->text(), "2.7");
    EXPECT_EQ(pbe->Edit21->text(), "Yes/No");
    EXPECT_EQ(pbe->StringGrid1->cell(0, 0), "Class");
    EXPECT_EQ(pbe->StringGrid1->cell(1, 0), "Number of cells");
    EXPECT_EQ(pbe->StringGrid1->cell(0, 11), "10");
    EXPECT_EQ(w.Edit4->text(), "0");
    EXPECT_EQ(w.Edit9->text(), "0");
    EXPECT_EQ(w.Series1->count(), 0);
    EXPECT_EQ(w.Series2->count(), 1) << "the curve stays";
    EXPECT_TRUE(pbe->GroupBox3->isVisible());
    // The class labels cannot be edited; the counts take digits only.
    EXPECT_FALSE(pbe->StringGrid1->itemAt(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(pbe->StringGrid1->itemAt(1, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(PbeWindow, CountOfTheWorkedExampleLeavesTheMainWindowClean)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    // These are 500 cells with 30·1 + 12·2 + 5·3 + 3·4 = 81 aberrations, so the mean is 81 / 500 =
    // 0.1620. 50 cells have at least one aberration and 450 have none.
    setCounts(pbe, {"450", "30", "12", "5", "3"});
    pbe->BitBtn4->click();
    EXPECT_EQ(pbe->Edit1->text(), "81");
    EXPECT_EQ(pbe->Edit18->text(), "0.1620");
    EXPECT_EQ(pbe->Edit11->text(), "50");
    EXPECT_EQ(pbe->Edit3->text(), "450");
    EXPECT_EQ(pbe->Edit10->text(), "1.060");
    // Variance over mean: the squares sum to 30 + 48 + 45 + 48 = 171, so the variance is (171 -
    // 81² / 500) / 499 = 0.3164, and dividing by 0.162 gives 1.9530.
    EXPECT_EQ(pbe->Edit23->text(), "1.9530");
    EXPECT_EQ(pbe->Edit14->text(), "15.1472");
    EXPECT_EQ(pbe->Edit21->text(), "No");
    // The dose at which the curve reaches the yield of 1.060: 0.001 + 0.02·4.0378 + 0.06·4.0378²
    // is about 1.060.
    EXPECT_EQ(pbe->Edit6->text(), "4.0378");
    EXPECT_EQ(pbe->Edit17->text(), "44.38");
    EXPECT_NE(pbe->Edit16->text(), "0") << "the whole-body dose from the main window's Count";
    EXPECT_TRUE(pbe->GroupBox3->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());

    TForm1 &w = mainWindow();
    // A braced list in a range-for must deduce a single element type, hence the casts on the first
    // two pointers.
    for (QLineEdit *e : {static_cast<QLineEdit *>(w.Edit4), static_cast<QLineEdit *>(w.Edit5),
                         w.Edit6, w.Edit7, w.Edit8, w.Edit9, w.Edit10, w.Edit11})
        EXPECT_EQ(e->text(), "0") << e->objectName().toStdString();
    for (QLineSeries *s : {w.Series1, w.Series3, w.Series4, w.Series5, w.Series6, w.Series7})
        EXPECT_EQ(s->count(), 0) << s->objectName().toStdString();
    EXPECT_EQ(w.Series2->count(), 1000) << "the curve drawn by the main Count stays";
    // Qt keeps this attribute set while a widget has a cursor of its own, so false means none is
    // left on the button after Count.
    EXPECT_FALSE(w.Button3->testAttribute(Qt::WA_SetCursor));
}

TEST_F(PbeWindow, PoissonianVerdictHidesTheResults)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    // Here 262 aberrations in 500 cells have a variance of 0.5545 against a mean of 0.524. The
    // ratio of about 1.058 is close to the 1 of a Poisson distribution, so the test value is only
    // 0.9222, against 15.1472 in the worked example.
    setCounts(pbe, {"300", "150", "40", "8", "2"});
    pbe->BitBtn4->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "The distribution of aberrations is Poissonian, therefore no "
              "partial-body exposure occurred.");
    EXPECT_EQ(pbe->Edit14->text(), "0.9222");
    EXPECT_EQ(pbe->Edit21->text(), "Yes");
    EXPECT_FALSE(pbe->GroupBox3->isVisible());
    EXPECT_FALSE(pbe->Edit10->text().isEmpty()) << "the hidden results are still filled";

    pbe->BitBtn2->click(); // Clear shows them again
    EXPECT_TRUE(pbe->GroupBox3->isVisible());
    EXPECT_EQ(pbe->StringGrid1->cell(1, 1), "0");
    EXPECT_EQ(pbe->Edit21->text(), "Yes/No");
    EXPECT_EQ(pbe->Edit19->text(), "2.7");
}

TEST_F(PbeWindow, ReportFromTheToolReturnsToTheTool)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    setCounts(pbe, {"450", "30", "12", "5", "3"});
    pbe->BitBtn4->click();
    pbe->BitBtn3->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(pbe->isEnabled());
    const auto lines = report->report().lines();
    // Stops the test before the indexing below, whose highest index is 41.
    ASSERT_GE(lines.size(), 42u);
    EXPECT_EQ(lines[0], "ORBELA - Brevimark");
    EXPECT_EQ(lines[1], "\t\t\t\tREPORT");
    EXPECT_EQ(lines[6], "\tc =  0.001");
    EXPECT_EQ(lines[24], "\tD0 = 2.7");
    EXPECT_EQ(lines[39], "\tYield to exposed fraction: 1.060");
    EXPECT_EQ(lines[40], "\tPartial body dose: 4.0378");
    EXPECT_EQ(lines[41], "\tPercent of body exposed: 44.38");

    report->SpeedButton4->click();
    processEvents();
    // Windows are released one level at a time: closing the report frees the tool, while the main
    // window stays disabled.
    EXPECT_TRUE(pbe->isEnabled());
    EXPECT_FALSE(mainWindow().isEnabled()) << "the main window waits for the tool to close";
}

TEST_F(PbeWindow, CloseRestoresAMinimizedMainWindowAndReopeningStartsAfresh)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    setCounts(pbe, {"450", "30"});
    pbe->BitBtn5->click();
    TForm1 &w = mainWindow();
    // Minimizing the tool takes the main window down too, so closing the tool has to bring it
    // back.
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(pbe->isMinimized());
    pbe->BitBtn1->click();
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::PartialBody), nullptr);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isEnabled());

    TForm3 *again = open();
    ASSERT_NE(again, nullptr);
    // The 450 and 30 entered before closing must not reappear.
    EXPECT_EQ(again->StringGrid1->cell(1, 1), "0");
    EXPECT_EQ(again->StringGrid1->cell(1, 2), "0");
}

// --- The distribution table as it is typed into
// ---------------------------------------------------

QLineEdit *focusedEditor()
{
    // Pending events run first, so that a focus change or a newly opened cell editor has taken
    // effect. The result is null when the focus is not on a line edit.
    processEvents();
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

TEST_F(PbeWindow, CountsTypedWithTabLandInTheNextCountCell)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    const char *typed[] = {"450", "30", "12", "5", "3"};
    for (const char *count : typed) {
        // Fetched anew for each count, because Tab commits the cell and opens an editor in the
        // next one. The first pass relies on the tool opening with class 0 already in edit.
        QLineEdit *editor = focusedEditor();
        ASSERT_NE(editor, nullptr) << "no cell editor open before " << count;
        QTest::keyClicks(editor, count);
        QTest::keyClick(editor, Qt::Key_Tab);
    }
    const char *expected[] = {"450", "30", "12", "5", "3", "0", "0", "0", "0", "0", "0"};
    for (int row = 1; row <= 11; ++row) {
        EXPECT_EQ(pbe->StringGrid1->cell(1, row), expected[row - 1]) << "class " << row - 1;
        EXPECT_EQ(pbe->StringGrid1->cell(0, row), std::to_string(row - 1)) << "labels stay";
    }
    // Five Tabs from row 0 end on row 5, the still empty class 5.
    EXPECT_EQ(pbe->StringGrid1->currentRow(), 5);
    EXPECT_EQ(pbe->StringGrid1->currentColumn(), 1);

    // The worked example's result.
    pbe->BitBtn4->click();
    EXPECT_EQ(pbe->Edit1->text(), "81");
    EXPECT_EQ(pbe->Edit10->text(), "1.060");
    EXPECT_EQ(pbe->Edit6->text(), "4.0378");
    EXPECT_EQ(pbe->Edit17->text(), "44.38");
}

TEST_F(PbeWindow, BacktabAndTheLastRowKeepToTheCountColumn)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    StringGrid *grid = pbe->StringGrid1;
    QTest::keyClick(focusedEditor(), Qt::Key_Backtab);
    EXPECT_EQ(grid->currentRow(), 10) << "back from the first count to the last";
    EXPECT_EQ(grid->currentColumn(), 1);
    QTest::keyClick(focusedEditor(), Qt::Key_Tab);
    EXPECT_EQ(grid->currentRow(), 0) << "on from the last count to the first";
    EXPECT_EQ(grid->currentColumn(), 1);
}

TEST_F(PbeWindow, TypingOnAClassLabelSelectsNoOtherRow)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    StringGrid *grid = pbe->StringGrid1;
    // Qt's own call takes the row first, unlike setCell().
    grid->setCurrentCell(1, 0); // the label "1", as a click on it leaves it
    grid->setFocus();
    processEvents();
    // Labels are not editable, so the key opens no editor. By default a Qt item view would treat
    // it as a search and jump to the row starting with "3".
    QTest::keyClicks(QApplication::focusWidget(), "3");
    EXPECT_EQ(grid->currentRow(), 1) << "not the row labelled 3";
    EXPECT_EQ(grid->currentColumn(), 0);
    for (int row = 1; row <= 11; ++row)
        EXPECT_EQ(grid->cell(1, row), "0");
}

// The rows in the order a screen reader reads them.
std::vector<std::string> accessibleLabels(StringGrid *grid)
{
    // Stays empty if the grid offers no accessible table, and a missing cell is skipped. Either
    // way the list comes out short and the caller's comparison fails.
    std::vector<std::string> labels;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    if (!table || !table->tableInterface())
        return labels;
    for (int row = 0; row < table->tableInterface()->rowCount(); ++row)
        if (QAccessibleInterface *cell = table->tableInterface()->cellAt(row, 0))
            labels.push_back(cell->text(QAccessible::Name).toStdString());
    return labels;
}

TEST_F(PbeWindow, ADraggedRowIsReadWhereItIsShown)
{
    TForm3 *pbe = open();
    ASSERT_NE(pbe, nullptr);
    StringGrid *grid = pbe->StringGrid1;
    grid->setCell(1, 4, "7"); // class 3
    ASSERT_TRUE(grid->verticalHeader()->sectionsMovable());

    // Drag the handle of class 3 up to the top, with the mouse as the user does.
    QHeaderView *handles = grid->verticalHeader();
    // Before the drag, section 3 is class 3. The small offsets put the press inside its handle and
    // the release just inside the top one.
    const QPoint from(handles->width() / 2, handles->sectionViewportPosition(3) + 10);
    const QPoint to(handles->width() / 2, handles->sectionViewportPosition(0) + 2);
    QTest::mousePress(handles->viewport(), Qt::LeftButton, {}, from);
    // Moves in small steps, since a header starts dragging only after the pointer has travelled
    // some distance with the button held. The loop can stop short of the target, so one more move
    // goes exactly there.
    for (int y = from.y(); y >= to.y(); y -= 5)
        QTest::mouseMove(handles->viewport(), QPoint(from.x(), y));
    QTest::mouseMove(handles->viewport(), to);
    QTest::mouseRelease(handles->viewport(), Qt::LeftButton, {}, to);
    processEvents();

    const std::vector<std::string> shown {"3", "0", "1", "2", "4", "5", "6", "7", "8", "9", "10"};
    std::vector<std::string> onScreen;
    // cell() counts rows as displayed, so class 3 now answers at row 1 and classes 0 to 2 have
    // each slid down one.
    for (int row = 1; row <= 11; ++row)
        onScreen.push_back(grid->cell(0, row));
    EXPECT_EQ(onScreen, shown);
    EXPECT_EQ(grid->cell(1, 1), "7") << "the count moved with its class";
    EXPECT_EQ(accessibleLabels(grid), shown);
}

} // namespace
} // namespace orbela::test
