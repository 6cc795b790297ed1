// The characteristic-limits window as the user works it from the main window's Assessment menu.
#include "app/main_window.h"
#include "assessment/characteristic_limits_window.h"
#include "calibration/curve_file.h"
#include "reports/report_window.h"
#include "support/report_rows.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace orbela::test {
namespace {

// Drives the characteristic-limits window through the main window's menu action, with dialogs
// recorded or answered by the fixture. The curve and the observation are typed into the main
// window first, because the opened window takes its starting values from there. A test then edits
// the window's fields, presses Count, and compares table rows, chart points and messages with
// known numbers. Windows nest: the main window is disabled while this one is open, and this one
// while its report is open.
class ClWindow : public WindowTest
{
protected:
    // Returns null when the opener refuses, so a caller must check the pointer before using it.
    // The defaults describe 3 aberrations in 500 cells; only c varies between tests, and an empty
    // c stands for a missing curve.
    CharacteristicLimitsWindow *open(const char *c = "0.0012803190139270176")
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText("0.0210387243280200226");
        w.Edit3->setText("0.0630325340436019010");
        w.Edit4->setText("3");
        w.Edit5->setText("500");
        w.CharacteristicLimits1->trigger();
        return existingWindowAs<CharacteristicLimitsWindow>(WindowKind::CharacteristicLimits);
    }

    static QStringList row(CharacteristicLimitsWindow *window, int r)
    {
        QStringList texts;
        for (int column = 0; column < 5; ++column) {
            const QTableWidgetItem *item = window->Table->item(r, column);
            // A cell without an item reads as an empty string, so an untouched row and a cleared
            // one compare equal.
            texts << (item ? item->text() : QString());
        }
        return texts;
    }
};

TEST_F(ClWindow, OpenerRefusesWithoutACurve)
{
    // Only c is blank; b and a are still filled in, so one missing coefficient is enough for the
    // refusal.
    EXPECT_EQ(open(""), nullptr);
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Please first fit the coefficients to the calibration curve."});
    EXPECT_TRUE(mainWindow().isEnabled());
}

// Esc closes the window and what was typed stays for the next one, while the curve and the
// observation come from the main window again.
TEST_F(ClWindow, EscKeepsWhatWasTypedForTheNextWindow)
{
    CharacteristicLimitsWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    window->Alpha->setText("0.01");
    window->CellNumbers->setText("100, 300");
    // The key goes to the edit field, not to the window, so Esc has to work while the user is
    // typing.
    QTest::keyClick(window->Alpha, Qt::Key_Escape);
    processEvents();
    ASSERT_EQ(existingWindow(WindowKind::CharacteristicLimits), nullptr);
    // A c different from the first one tells a value read afresh from one that was kept.
    window = open("0.002");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Alpha->text(), "0.01");
    EXPECT_EQ(window->CellNumbers->text(), "100, 300");
    EXPECT_EQ(window->CoefficientC->text(), "0.002");
}

// A curve file's c, b and a over the main window's curve: the published table comes out of the
// published curve whatever the main window holds; a curve of another assay is said, and taken.
TEST_F(ClWindow, TakesTheCurveOfACurveFile)
{
    ScratchFolder dir;
    CurveFile curve;
    curve.c = 0.0012803190139270176;
    curve.b = 0.0210387243280200226;
    curve.a = 0.0630325340436019010;
    // Variances of c, b and a with zero covariances. They do not enter the table: the rows below
    // equal those counted from typed coefficients alone.
    curve.covariance = {1e-7, 0, 0, 1e-5, 0, 1e-5};
    curve.fit = "typed";
    const std::string path = dir.file("published.orbela-curve");
    writeCurveFile(path, curve);
    CharacteristicLimitsWindow *window = open("0.004");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CoefficientC->text(), "0.004");
    // The answer must be queued before the click, which asks for the file.
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    window->OpenCurveFileButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // The file's number is shown with 15 significant digits, whereas text from the main window is
    // taken over digit for digit.
    EXPECT_EQ(window->CoefficientC->text(), "0.00128031901392702");
    window->ControlAberrations->setText("4");
    window->ControlCells->setText("1000");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // With threshold 1, the first dose is the curve's root at (1 + 1)/20 = 0.1, which is 1.0957
    // Gy. The detection limit 3.890 is the Poisson mean that gives at most 1 aberration with
    // probability 0.1; its yield 3.890/20 gives 1.5918 Gy.
    EXPECT_EQ(row(window, 0), QStringList({"20", "1", "3.890", "1.0957", "1.5918"}));
    EXPECT_EQ(row(window, 5), QStringList({"1000", "12", "17.782", "0.2955", "0.3713"}));

    // The coefficients stay the same, so the blank result below comes from loading a curve, not
    // from a changed number.
    curve.assay = CurveAssay::Micronuclei;
    writeCurveFile(path, curve);
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    window->OpenCurveFileButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].contains("of micronuclei, not of dicentrics"));
    EXPECT_EQ(row(window, 0)[1], "") << "the results of the curve before are gone";
}

// The same table as orbela-calc characteristic-limits gives for the same inputs.
TEST_F(ClWindow, CountFillsTheTableAndTestsTheMainWindowsObservation)
{
    CharacteristicLimitsWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    EXPECT_FALSE(mainWindow().isEnabled());
    EXPECT_EQ(window->CoefficientB->text(), "0.0210387243280200226");
    EXPECT_EQ(window->CellNumbers->text(), "20, 50, 100, 200, 500, 1000");
    EXPECT_TRUE(window->ControlOption->isChecked());
    EXPECT_FALSE(window->BackgroundRate->isEnabled());

    // Key clicks instead of setText, which would bypass the key filter.
    QTest::keyClicks(window->ControlAberrations, "4");
    QTest::keyClicks(window->ControlCells, "10x00"); // the filter drops the letter
    EXPECT_EQ(window->ControlCells->text(), "1000");
    // Observation and control hold 3 + 4 = 7 aberrations, and 500 of the 1500 cells are the
    // observation's, hence the 1/3 below. Only the outcome 2 is more probable than 3, so the
    // p-value is 1 - 0.3073 = 0.6927.
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(row(window, 0), QStringList({"20", "1", "3.890", "1.0957", "1.5918"}));
    EXPECT_EQ(row(window, 4), QStringList({"500", "7", "11.771", "0.3444", "0.4504"}));
    EXPECT_EQ(row(window, 5), QStringList({"1000", "12", "17.782", "0.2955", "0.3713"}));
    EXPECT_EQ(row(window, 6), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(window->MinimumDoseSeries->count(), 6);
    // The series keeps the unrounded dose that the table shows as 0.3713.
    EXPECT_EQ(window->DetectionDoseSeries->at(5), QPointF(1000, 0.37129543889909918));
    // 3 in 7 at 1/3 by the binomial sum: 0.69272976680384.
    EXPECT_EQ(window->Verdict->text(),
              "The observation, 3 aberrations in 500 cells, does not exceed the decision "
              "threshold of 7 for this number of cells (exact p-value 0.6927).");
    // It reads the main window and never writes it.
    EXPECT_EQ(mainWindow().Edit4->text(), "3");
    // Edit6 receives the dose of the main window's own Count, so "0" shows that no result was
    // written there.
    EXPECT_EQ(mainWindow().Edit6->text(), "0");

    window->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(window->isEnabled());
    const auto lines = report->report().lines();
    EXPECT_TRUE(hasTableRow(lines, {"500", "7", "11.771", "0.3444", "0.4504"}));
    report->SpeedButton4->click();
    processEvents();
    EXPECT_TRUE(window->isEnabled()) << "the report gives the input back to this window";
    // Closing the report gives input back one level only; the main window waits until this window
    // closes.
    EXPECT_FALSE(mainWindow().isEnabled());

    window->ClearButton->click();
    EXPECT_EQ(row(window, 0), QStringList({"", "", "", "", ""}));
    EXPECT_TRUE(window->Verdict->text().isEmpty());
    EXPECT_EQ(window->MinimumDoseSeries->count(), 0);

    window->CloseButton->click();
    processEvents();
    EXPECT_TRUE(mainWindow().isEnabled());
}

// Messages accumulate in the recorder, so they are cleared between steps to compare the whole list
// with one expected text.
TEST_F(ClWindow, BadInputIsNamedAndTheRateIsItsOwnChoice)
{
    CharacteristicLimitsWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    window->ControlAberrations->setText("4");
    window->ControlCells->setText("0");
    window->CountButton->click();
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"The control must have at least one cell "
                                    "scored. Please, change the control cells."});
    // A refused Count leaves even the cell-number column blank.
    EXPECT_EQ(row(window, 0), QStringList({"", "", "", "", ""}));

    dialogs.messages.clear();
    window->RateOption->click();
    EXPECT_TRUE(window->BackgroundRate->isEnabled());
    EXPECT_FALSE(window->ControlCells->isEnabled());
    window->BackgroundRate->setText("0.004");
    // The upper bound itself, to show that it is excluded.
    window->Alpha->setText("1");
    window->CountButton->click();
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Alpha must be a number between 0 and 1, both excluded, not "
                                    "\"1\". Please, change it."});
    dialogs.messages.clear();
    window->Alpha->setText("0.05");
    window->CellNumbers->setText("20");
    // The control cells still hold "0", which no longer matters once the rate is chosen.
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // The mean is 0.004 · 20 = 0.08. One or more aberrations have probability 0.077, above alpha
    // 0.05; two or more have 0.003, so 1 is the largest count not significant.
    EXPECT_EQ(row(window, 0)[1], "1") << "the Poisson test at 0.08";
}

// A threshold far above 100: 0.05 per cell in 2000 cells, 120 by an mpmath search over every
// count (each p-value the sum of the outcomes at most as probable); the detection limit from
// findroot on Q(121, m) = 0.1, 135.29381695271346168; the doses from the quadratic's root at the
// yields 121/2000 and 135.2938.../2000, 0.81665745407186212961 and 0.87270139918765838771.
TEST_F(ClWindow, CountFindsAThresholdAbove100)
{
    CharacteristicLimitsWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    window->RateOption->click();
    window->BackgroundRate->setText("0.05");
    window->CellNumbers->setText("2000");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(row(window, 0), QStringList({"2000", "120", "135.294", "0.8167", "0.8727"}));
    EXPECT_EQ(row(window, 1), QStringList({"", "", "", "", ""}));
    // An assertion, because reading point 0 of an empty series would be out of range.
    ASSERT_EQ(window->DetectionDoseSeries->count(), 1);
    EXPECT_NEAR(window->DetectionDoseSeries->at(0).y(), 0.87270139918765838771, 1e-12);
}

} // namespace
} // namespace orbela::test
