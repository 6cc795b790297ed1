// The odds-ratio window as the user works it from the main window.
#include "app/main_window.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "tools/odds_ratio_window.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace orbela::test {
namespace {

// Works the odds-ratio window through real widgets: the observation and coefficients are set in
// the main window, a click there opens the window or refuses, and clicks and typed keys then drive
// count, report, clear and close. The figures repeat cases of the plain-field tests, so what is
// added here is the wiring: copies, focus, key filter, cursor and which window is enabled. The
// main window is disabled while this one is open, so each test that opens it closes it at the end.
class OrWindow : public WindowTest
{
protected:
    // Returns null when the opener refused. The aberrations and cells go in after the coefficients
    // and just before the click, because the window works on copies taken at opening.
    TForm8 *open(const char *aberrations, const char *cells, const char *c = "0.0019")
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText("0.02");
        w.Edit3->setText("0.04");
        w.Edit4->setText(aberrations);
        w.Edit5->setText(cells);
        w.BitBtn5->click();
        return existingWindowAs<TForm8>(WindowKind::OddsRatio);
    }

    // Finds the field by its object name and uses the result unchecked, so the number must belong
    // to an existing field.
    static QString text(TForm8 *odds, int edit)
    {
        return odds->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(edit))->text();
    }

    // Runs the pending events after the click so that the close is complete; the pointer must not
    // be used afterwards.
    void close(TForm8 *odds)
    {
        odds->BitBtn2->click();
        processEvents();
    }
};

TEST_F(OrWindow, TheOpenerRefusesWithoutCoefficientsOrCells)
{
    struct Case
    {
        const char *c, *aberrations, *cells, *message;
    };
    // The first two rows are refusals with a message. The third comes from a failed conversion, so
    // it lands in the error list and leaves the message list untouched.
    const Case cases[] = {
        {"", "1", "1000", "Please first fit the coefficients to the calibration curve."},
        {"0.0019", "1", "0", "Please, enter the number of observed cells."},
        {"0.0019", "1", "", nullptr}, // not a number: the error box, no window
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.c) + "/" + c.cells);
        dialogs.messages.clear();
        dialogs.errors.clear();
        EXPECT_EQ(open(c.aberrations, c.cells, c.c), nullptr);
        if (c.message)
            EXPECT_EQ(dialogs.messages, std::vector<QString> {c.message});
        else
            EXPECT_EQ(dialogs.errors,
                      std::vector<QString> {"'' is not a valid floating point value"});
        EXPECT_TRUE(mainWindow().isEnabled());
    }
}

TEST_F(OrWindow, OpensOnTheCopiesWithTheDoseFocused)
{
    TForm8 *odds = open("5", "4000");
    ASSERT_NE(odds, nullptr);
    // Focus comes with the window's activation, which is delivered as an event, so the events must
    // run before the focus is checked.
    processEvents();
    EXPECT_FALSE(mainWindow().isEnabled());
    EXPECT_EQ(text(odds, 7), "1.250");
    EXPECT_EQ(text(odds, 11), "5");
    EXPECT_EQ(text(odds, 12), "4000");
    EXPECT_EQ(text(odds, 3), "0.04");
    EXPECT_EQ(text(odds, 13), "0");
    EXPECT_FALSE(odds->Edit1->isVisible()) << "the copies are not shown";
    EXPECT_FALSE(odds->GroupBox2->isVisible());
    EXPECT_FALSE(odds->Button1->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), odds->Edit13);
    EXPECT_EQ(odds->windowTitle(), mainWindow().windowTitle());
    EXPECT_TRUE(odds->Edit5->font().bold());
    close(odds);
    EXPECT_TRUE(mainWindow().isEnabled());
}

TEST_F(OrWindow, AnAberrationsTextThatDoesNotReadLeavesTheWindowOpen)
{
    // The opener lets this text pass and the conversion fails after the copies are made. The
    // window is therefore there, with the text in Edit11 and no frequency in Edit7.
    TForm8 *odds = open("many", "1000");
    ASSERT_NE(odds, nullptr);
    EXPECT_EQ(dialogs.errors, std::vector<QString> {"'many' is not a valid floating point value"});
    EXPECT_EQ(text(odds, 7), "0");
    EXPECT_EQ(text(odds, 11), "many");
    close(odds);
    EXPECT_TRUE(mainWindow().isEnabled());
}

// Every result is readable whole, also the longest: an expected count of 22 characters with its
// separators and an odds ratio of 19 in the general format.
TEST_F(OrWindow, LongResultsFitTheirFields)
{
    TForm8 *odds = open("63", "2000");
    ASSERT_NE(odds, nullptr);
    processEvents();
    // The first dose gives the longest ratio and the second the longest expected count, so one
    // pass over the fields for each covers both extremes.
    for (const char *dose : {"0.05", "1000000"}) {
        SCOPED_TRACE(dose);
        odds->Edit13->setText(dose);
        odds->BitBtn1->click();
        processEvents();
        for (int i : {4, 5, 6, 7, 8, 14, 15}) {
            QLineEdit *edit = odds->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i));
            // Compares the width of the text in the field's own font with the width inside its
            // frame, so a change of font or layout that would cut a number off fails here.
            const int room = edit->contentsRect().width();
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room)
                << "Edit" << i << ": " << edit->text().toStdString();
        }
        // The ratio must be read during this pass, because the next dose has no ratio and its
        // count takes this one away.
        if (QString(dose) == "0.05") {
            EXPECT_EQ(text(odds, 6).left(11), "1.998319084");
        }
    }
    // 1000 (0.04 * 1e12 + 0.02 * 1e6 + 0.0019); its chance is 0, so no ratio.
    EXPECT_EQ(text(odds, 15), "40,000,020,000,001.900");
}

TEST_F(OrWindow, TypedDoseCountsPlotsAndReports)
{
    TForm8 *odds = open("1", "1000");
    ASSERT_NE(odds, nullptr);
    processEvents();
    odds->Edit13->clear();
    // Sends the keys one by one, since setText would not pass through the key filter.
    QTest::keyClicks(odds->Edit13, "0x.05"); // the filter drops the letter
    EXPECT_EQ(text(odds, 13), "0.05");
    odds->BitBtn1->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(text(odds, 4), "1.000");
    EXPECT_EQ(text(odds, 5), "0.3679");
    EXPECT_EQ(text(odds, 8), "3.000");
    EXPECT_EQ(text(odds, 14), "0.1494");
    EXPECT_EQ(text(odds, 15), "3.000");
    EXPECT_EQ(text(odds, 6), "2.46");
    EXPECT_EQ(odds->Series2->count(), 11000);
    // Qt sets this attribute while a widget has a cursor of its own, so false means that the busy
    // cursor was removed after the count.
    EXPECT_FALSE(odds->BitBtn1->testAttribute(Qt::WA_SetCursor));

    odds->BitBtn4->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(odds->isEnabled());
    const auto lines = report->report().lines();
    // A fatal check, because the lines are indexed directly below.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], mainWindow().windowTitle().toStdString());
    EXPECT_EQ(lines[8], "\tChance of observing  0.3679  dicentric(s) per 1000 cells:   1.000");
    EXPECT_EQ(lines[11], "\tOdds ratio:   2.46");
    EXPECT_EQ(odds->Label24->text() + odds->Label6->text(),
              "Chance of observing dicentric(s) per 1000 cells: ");
    report->SpeedButton4->click();
    processEvents();
    // The windows are stacked: closing the report enables the odds-ratio window again, while the
    // main window stays disabled until that one closes too.
    EXPECT_TRUE(odds->isEnabled());
    EXPECT_FALSE(mainWindow().isEnabled());

    // An empty dose asks for it; no result of the earlier dose stays beside it.
    odds->Edit13->clear();
    odds->BitBtn1->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {"Please, enter the suspected dose in Gy."});
    for (int i : {4, 5, 6, 8, 14, 15})
        EXPECT_EQ(text(odds, i), "0") << i;
    // A failed count takes the numbers away but keeps the curve, which does not depend on the
    // suspected dose. Clear, further down, empties the chart as well.
    EXPECT_EQ(odds->Series2->count(), 11000);
    EXPECT_FALSE(odds->BitBtn1->testAttribute(Qt::WA_SetCursor));

    odds->BitBtn3->click();
    for (int i : {4, 5, 6, 8, 13, 14, 15})
        EXPECT_EQ(text(odds, i), "0") << i;
    // The observed frequency was computed at opening and survives Clear, so it is left out of the
    // loop above.
    EXPECT_EQ(text(odds, 7), "1.000");
    EXPECT_EQ(odds->Series2->count(), 0);

    odds->BitBtn5->click();
    close(odds);
    EXPECT_EQ(existingWindow(WindowKind::OddsRatio), nullptr);
    EXPECT_FALSE(mainWindow().isMinimized());
    EXPECT_TRUE(mainWindow().isEnabled());

    // The next opening has fresh copies.
    odds = open("3", "1000");
    ASSERT_NE(odds, nullptr);
    EXPECT_EQ(text(odds, 7), "3.000");
    EXPECT_EQ(text(odds, 6), "0");
    close(odds);
}

} // namespace
} // namespace orbela::test
