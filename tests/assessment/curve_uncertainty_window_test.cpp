// The curve-uncertainty window as the user works it from the main window's Assessment menu.
#include "app/main_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "reports/report_window.h"
#include "support/report_rows.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace orbela::test {
namespace {

// The example curve of the IAEA manual (2011) and its covariance, as the manual publishes them.
const char *const kC = "0.0012803190139270176";
const char *const kB = "0.0210387243280200226";
const char *const kA = "0.0630325340436019010";

class CuWindow : public WindowTest
{
protected:
    CurveUncertaintyWindow *open(const char *c = kC)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText(kB);
        w.Edit3->setText(kA);
        w.CurveUncertainty1->trigger();
        return existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
    }

    // Types the published covariance as a user would, key by key.
    static void typeCovariance(CurveUncertaintyWindow *window)
    {
        const std::pair<QLineEdit *, const char *> typed[] = {
            {window->Curve->VarC, "2.2222314035235048e-07"},
            {window->Curve->CovCB, "-9.9490438104176328e-07"},
            {window->Curve->CovCA, "4.3799444985566825e-07"},
            {window->Curve->VarB, "2.6601012699432389e-05"},
            {window->Curve->CovBA, "-1.5104938204460767e-05"},
            {window->Curve->VarA, "1.6059139496172697e-05"},
        };
        for (const auto &[edit, text] : typed) {
            edit->clear();
            QTest::keyClicks(edit, text);
            ASSERT_EQ(edit->text(), text) << "the field takes a sign and an exponent";
        }
    }

    // Counts typed into the distribution, Tab after each.
    static void typeDistribution(CurveUncertaintyWindow *window,
                                 std::initializer_list<const char *> counts)
    {
        window->Distribution->setFocus();
        window->Distribution->setCurrentCell(0, 1);
        for (const char *count : counts) {
            processEvents();
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            ASSERT_NE(editor, nullptr) << "no cell editor open before " << count;
            QTest::keyClicks(editor, count);
            QTest::keyClick(editor, Qt::Key_Tab);
        }
    }

    static QStringList row(CurveUncertaintyWindow *window, int r)
    {
        return rowOf(window->Methods, r);
    }

    static QStringList partialRow(CurveUncertaintyWindow *window, int r)
    {
        return rowOf(window->PartialBody, r);
    }

    static QStringList rowOf(QTableWidget *table, int r)
    {
        QStringList texts;
        for (int column = 0; column < 4; ++column) {
            const QTableWidgetItem *item = table->item(r, column);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }
};

TEST_F(CuWindow, OpenerRefusesWithoutACurve)
{
    EXPECT_EQ(open(""), nullptr);
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Please first fit the coefficients to the calibration curve."});
    EXPECT_TRUE(mainWindow().isEnabled());
}

// The fit's covariance and overdispersion come along only while the coefficients are the fit's.
TEST_F(CuWindow, OpensWithTheFitsCovarianceOnlyForTheFittedCoefficients)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Button4->click();
    ASSERT_EQ(w.fit.CalibPointCount, 6);
    w.Edit4->setText("100");
    w.Edit5->setText("500");
    w.CurveUncertainty1->trigger();
    auto *window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
    ASSERT_NE(window, nullptr);
    processEvents();
    EXPECT_FALSE(w.isEnabled());
    EXPECT_EQ(window->Curve->CoefficientC->text(), "0.00287153239575");
    EXPECT_EQ(window->Curve->CoefficientA->text(), "0.04285079376594");
    EXPECT_EQ(window->Aberrations->text(), "100");
    EXPECT_EQ(window->Cells->text(), "500");
    // The fit state's own numbers, read back from the texts.
    EXPECT_DOUBLE_EQ(window->Curve->VarA->text().toDouble(), static_cast<double>(w.fit.VarA));
    EXPECT_DOUBLE_EQ(window->Curve->CovCB->text().toDouble(), static_cast<double>(w.fit.CovCB));
    EXPECT_DOUBLE_EQ(window->Curve->Dispersion->text().toDouble(), w.fit.ChiSquare / 3);
    EXPECT_TRUE(window->Notes->toPlainText().isEmpty());
    EXPECT_EQ(window->Curve->Overdispersion->currentText(), "Automatic");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window->Dose->text().isEmpty());
    window->CloseButton->click();
    processEvents();
    EXPECT_TRUE(w.isEnabled());

    // A coefficient typed by hand: the fit's covariance is not this curve's. The window keeps
    // the curve it had, says so, and takes the main window's by its button.
    w.Edit3->setText("0.05");
    w.CurveUncertainty1->trigger();
    window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Curve->CoefficientA->text(), "0.04285079376594");
    EXPECT_DOUBLE_EQ(window->Curve->VarA->text().toDouble(), static_cast<double>(w.fit.VarA));
    EXPECT_EQ(window->Notes->toPlainText(), kCurveKeptNote);
    ASSERT_TRUE(window->Curve->TakeMainCurveButton->isVisible());
    window->Curve->TakeMainCurveButton->click();
    EXPECT_EQ(window->Curve->CoefficientA->text(), "0.05");
    EXPECT_TRUE(window->Curve->VarA->text().isEmpty());
    EXPECT_TRUE(window->Curve->CovCB->text().isEmpty());
    EXPECT_EQ(window->Notes->toPlainText(),
              "The covariance of these coefficients is not known (they are not the last fit's): "
              "please type it.");
}

// The published sample gives the texts orbela-calc uncertainty prints for it (the CLI's test holds
// the same numbers, checked there against a 40-digit evaluation); the Poisson row is the main
// window's own Count.
TEST_F(CuWindow, CountOnThePublishedSampleShowsTheCalcTexts)
{
    TForm1 &w = mainWindow();
    w.Edit1->setText(kC);
    w.Edit2->setText(kB);
    w.Edit3->setText(kA);
    w.Edit4->setText("100");
    w.Edit5->setText("361");
    w.Button3->click();
    const QString mainDose = w.Edit6->text(), mainLower = w.Edit7->text(),
                  mainUpper = w.Edit8->text();
    ASSERT_FALSE(mainDose.isEmpty());

    CurveUncertaintyWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    EXPECT_EQ(window->Notes->toPlainText().left(40), "The covariance of these coefficients is ");
    typeCovariance(window);
    typeDistribution(window, {"302", "28", "22", "8", "1"});
    EXPECT_EQ(window->Distribution->cell(1, 5), "1");
    EXPECT_EQ(window->Distribution->cell(0, 5), "4") << "the labels stay";
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_EQ(window->Aberrations->text(), "100") << "the totals of the distribution";
    EXPECT_EQ(window->Cells->text(), "361");
    EXPECT_EQ(window->Dose->text(), "1.9313");
    EXPECT_EQ(row(window, 0), QStringList({"Poisson only", mainLower, mainDose, mainUpper}));
    EXPECT_EQ(row(window, 0), QStringList({"Poisson only", "1.7261", "1.9313", "2.1467"}));
    EXPECT_EQ(row(window, 1), QStringList({"Merkle 83 %/83 %", "1.7117", "1.9313", "2.1867"}));
    EXPECT_EQ(row(window, 2), QStringList({"Merkle 95 %/95 %", "1.6383", "1.9313", "2.2835"}));
    EXPECT_EQ(row(window, 3), QStringList({"Delta method 95 %", "1.6480", "1.9313", "2.2145"}));
    EXPECT_EQ(window->ScaleResult->text(), "1.0000; the covariance is not scaled");
    EXPECT_EQ(window->DispersionIndex->text(), "1.7679");
    EXPECT_EQ(window->UValue->text(), "10.3542");
    EXPECT_TRUE(window->Notes->toPlainText().contains("The u-test rejects the Poisson"));

    // Dolphin's estimate beside it (the published 0.835 - 1.168 - 1.500 and 3.493 - 4.138 -
    // 4.783 Gy; the digits from a 60-digit evaluation in the core's tests), and the verdict.
    EXPECT_EQ(window->MeanLethalDose->text(), "2.7");
    EXPECT_EQ(window->IrradiatedCells->text(), "0.2372");
    EXPECT_EQ(partialRow(window, 0),
              QStringList({"Yield λ (aberrations/cell)", "0.8348", "1.1676", "1.5005"}));
    EXPECT_EQ(partialRow(window, 1), QStringList({"Dose (Gy)", "3.4932", "4.1379", "4.7827"}));
    EXPECT_EQ(partialRow(window, 2),
              QStringList({"Body irradiated F (%)", "51.37", "59.02", "66.66"}));
    EXPECT_EQ(window->PartialBodyNotes->toPlainText(),
              "The u-test finds the distribution over-dispersed (u = 10.3542, above 1.96), as a "
              "partial-body exposure makes it: it supports the partial-body estimate.");

    // The chart: the band at 83 %, the dose's lines where the table says.
    EXPECT_GT(window->Band.curve->count(), 100);
    EXPECT_EQ(window->Band.bandUpper->count(), window->Band.curve->count());
    ASSERT_EQ(window->Band.doseLcl->count(), 2);
    EXPECT_NEAR(window->Band.doseLcl->at(0).x(), 1.7117271647593933, 1e-12);
    EXPECT_NEAR(window->Band.yield->at(0).y(), 100.0 / 361, 1e-15);
    window->ChartLevel->setCurrentIndex(1);
    ASSERT_EQ(window->Band.doseUcl->count(), 2);
    EXPECT_NEAR(window->Band.doseUcl->at(0).x(), 2.2834750916076151, 1e-12) << "the 95 % band";
    EXPECT_EQ(row(window, 1)[1], "1.7117") << "the table stays";

    // It reads the main window and never writes it.
    EXPECT_EQ(w.Edit4->text(), "100");
    EXPECT_EQ(w.Edit6->text(), mainDose);

    // The report, and the input back to this window when it closes.
    window->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(window->isEnabled());
    const auto lines = report->report().lines();
    for (const char *line :
         {"\tVar(b) = 2.6601012699432389e-05", "\tCov(b,a) = -1.5104938204460767e-05",
          "\tDispersion index: 1.7679", "\tD0 [Gy] = 2.7",
          "\tFraction of the cells scored that were irradiated (f): 0.2372"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // The tables in fixed columns; a long name wraps onto a line of its own.
    const std::vector<std::string> rows[] = {
        {"Merkle 83 %/83 %", "1.7117", "1.9313", "2.1867"},
        {"Delta method 95 %", "1.6480", "1.9313", "2.2145"},
        {"Dose (Gy)", "3.4932", "4.1379", "4.7827"},
        {"Body irradiated F", "51.37", "59.02", "66.66"},
    };
    for (const auto &cells : rows)
        EXPECT_TRUE(hasTableRow(lines, cells)) << cells[0];
    report->SpeedButton4->click();
    processEvents();
    EXPECT_TRUE(window->isEnabled()) << "the report gives the input back to this window";
    EXPECT_FALSE(w.isEnabled());

    // Clear: results, distribution and chart go; the curve and its covariance stay.
    window->ClearButton->click();
    EXPECT_TRUE(window->Dose->text().isEmpty());
    EXPECT_EQ(row(window, 1), QStringList({"Merkle 83 %/83 %", "", "", ""}));
    EXPECT_TRUE(window->Distribution->cell(1, 1).empty());
    EXPECT_TRUE(window->DispersionIndex->text().isEmpty());
    EXPECT_EQ(window->Band.curve->count(), 0);
    EXPECT_EQ(window->Band.dose->count(), 0);
    EXPECT_EQ(window->Curve->VarA->text(), "1.6059139496172697e-05");
    EXPECT_EQ(window->Curve->CoefficientC->text(), kC);
    EXPECT_EQ(partialRow(window, 1), QStringList({"Dose (Gy)", "", "", ""}));
    EXPECT_TRUE(window->IrradiatedCells->text().isEmpty());
    EXPECT_TRUE(window->PartialBodyNotes->toPlainText().isEmpty());
    EXPECT_EQ(window->MeanLethalDose->text(), "2.7") << "D0 is an input: it stays";

    window->CloseButton->click();
    processEvents();
    EXPECT_TRUE(w.isEnabled());
}

// A distribution that cannot be of a partial-body exposure says why in the partial-body group and
// shows no partial-body result; the whole-body results stand. D0 is read only with a distribution.
TEST_F(CuWindow, PartialBodyOnlyWhereTheDistributionAllowsIt)
{
    CurveUncertaintyWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    typeCovariance(window);
    struct Case
    {
        std::initializer_list<const char *> counts;
        const char *notes;
    };
    const Case cases[] = {
        // u = (DI - 1) sqrt((N - 1) / (2 (1 - 1/X))) with DI = 10/11: -sqrt(55)/11.
        {{"90", "10"},
         "The u-test finds the distribution Poisson-like (u = -0.6742, within 1.96 of 0): it "
         "supports the whole-body estimate.\nDolphin's method needs at least one cell with two "
         "or more aberrations, so there is no partial-body estimate."},
        // DI = 10/11 again, u = -sqrt(99 / 1.96)/11; λ = 0.46421..., f = 50 / (100 λ).
        {{"60", "30", "10"},
         "The u-test finds the distribution Poisson-like (u = -0.6461, within 1.96 of 0): it "
         "supports the whole-body estimate.\nThe distribution is not over-dispersed enough for a "
         "partial-body exposure: Dolphin's method gives a fraction of irradiated cells f = "
         "1.0771, not below 1, so there is no partial-body estimate."},
    };
    for (const Case &c : cases) {
        window->ClearButton->click();
        typeDistribution(window, c.counts);
        window->CountButton->click();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(window->Dose->text().isEmpty()) << "the whole-body dose stands";
        EXPECT_EQ(window->PartialBodyNotes->toPlainText().toStdString(), c.notes);
        EXPECT_TRUE(window->IrradiatedCells->text().isEmpty());
        EXPECT_EQ(partialRow(window, 1), QStringList({"Dose (Gy)", "", "", ""}));
    }

    // A bad D0 is named; with the totals alone it is not read and nothing partial is shown.
    window->ClearButton->click();
    typeDistribution(window, {"160", "55", "19", "17", "9", "4"});
    for (const char *d0 : {"", "0"}) {
        dialogs.messages.clear();
        window->MeanLethalDose->setText(d0);
        window->CountButton->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << d0;
        EXPECT_TRUE(dialogs.messages[0].contains("\"D0 [Gy] =\""))
            << dialogs.messages[0].toStdString();
        EXPECT_TRUE(window->Dose->text().isEmpty());
    }
    dialogs.messages.clear();
    window->MeanLethalDose->setText("2.7");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // The second published sample: 1.215 - 1.489 - 1.764 and 4.191 - 4.695 - 5.199 Gy.
    EXPECT_EQ(partialRow(window, 0),
              QStringList({"Yield λ (aberrations/cell)", "1.2151", "1.4894", "1.7637"}));
    EXPECT_EQ(partialRow(window, 1), QStringList({"Dose (Gy)", "4.1907", "4.6949", "5.1991"}));
    EXPECT_EQ(partialRow(window, 2),
              QStringList({"Body irradiated F (%)", "81.56", "85.49", "89.41"}));
    EXPECT_EQ(window->IrradiatedCells->text(), "0.5086");

    window->ClearButton->click();
    window->MeanLethalDose->setText("x");
    window->Aberrations->setText("100");
    window->Cells->setText("361");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window->Dose->text(), "1.9313");
    EXPECT_TRUE(window->PartialBodyNotes->toPlainText().isEmpty());
    EXPECT_EQ(partialRow(window, 0), QStringList({"Yield λ (aberrations/cell)", "", "", ""}));
}

TEST_F(CuWindow, ABadFieldIsNamedAndNothingIsShown)
{
    CurveUncertaintyWindow *window = open();
    ASSERT_NE(window, nullptr);
    processEvents();
    typeCovariance(window);
    window->Aberrations->clear();
    QTest::keyClicks(window->Aberrations, "1x0"); // the filter drops the letter
    EXPECT_EQ(window->Aberrations->text(), "10");
    window->Cells->setText("100");
    window->Curve->CovCA->setText("1e-7e");
    window->CountButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].contains("\"Cov(c,a) =\""))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(window->Dose->text().isEmpty());
    EXPECT_EQ(row(window, 3), QStringList({"Delta method 95 %", "", "", ""}));

    dialogs.messages.clear();
    window->Curve->CovCA->setText("4.3799444985566825e-07");
    window->LesionLifetime->setText("2");
    window->CountButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].contains("\"t [h] =\"")) << dialogs.messages[0].toStdString();

    // With the exposure time too the window counts, and no field shows NaN or inf.
    dialogs.messages.clear();
    window->ExposureTime->setText("4");
    window->Curve->Overdispersion->setCurrentText("Quasi-Poisson");
    window->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window->Dose->text().isEmpty());
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        EXPECT_FALSE(edit->text().contains("nan", Qt::CaseInsensitive))
            << edit->objectName().toStdString();
        EXPECT_FALSE(edit->text().contains("inf", Qt::CaseInsensitive))
            << edit->objectName().toStdString();
    }
}

// A limit below 0 is shown as 0, a fraction above 100 % as 100 %: each where the estimate itself
// is inside and the interval around it plainly reaches past the bound.
TEST_F(CuWindow, LimitsPastTheirBoundsShowTheBound)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Button4->click();
    w.CurveUncertainty1->trigger();
    auto *window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
    ASSERT_NE(window, nullptr);
    auto count = [&](const char *aberrations, std::initializer_list<const char *> distribution) {
        window->ClearButton->click();
        window->Aberrations->setText(QString::fromLatin1(aberrations));
        window->Cells->setText("500");
        int k = 1;
        for (const char *cells : distribution)
            window->Distribution->setCell(1, k++, cells);
        window->CountButton->click();
    };
    // 2 in 500: the delta method's lower limit, 0.0453 - 1.96 sigma, is below 0.
    count("2", {});
    EXPECT_EQ(window->Dose->text(), "0.0453");
    EXPECT_EQ(row(window, 3)[1], "0.0000");
    // 3 in 500: the yield's lower limit lies within the band at D = 0, so Merkle's set starts at 0.
    count("3", {});
    EXPECT_EQ(window->Dose->text(), "0.1125");
    EXPECT_EQ(row(window, 1)[1], "0.0000");
    EXPECT_EQ(row(window, 2)[1], "0.0000");
    // Five aberrations in 204 cells: the yield λ of the irradiated cells, 0.4642, and its dose have
    // intervals reaching below 0.
    count("0", {"200", "3", "1"});
    EXPECT_EQ(partialRow(window, 0)[2], "0.4642");
    EXPECT_EQ(partialRow(window, 0)[1], "0.0000");
    EXPECT_EQ(partialRow(window, 1)[1], "0.0000");
    // Most of the body irradiated: F's interval reaches past 100 %.
    count("0", {"15", "10", "10", "6", "3"});
    EXPECT_EQ(partialRow(window, 2)[2], "97.51");
    EXPECT_EQ(partialRow(window, 2)[3], "100.00");

    // The band lies on both sides of the curve at every point drawn.
    ASSERT_EQ(window->Band.bandUpper->count(), window->Band.curve->count());
    ASSERT_GT(window->Band.curve->count(), 100);
    for (int i = 0; i < window->Band.curve->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->Band.bandUpper->at(i).x(), window->Band.curve->at(i).x());
        EXPECT_GT(window->Band.bandUpper->at(i).y(), window->Band.curve->at(i).y());
        EXPECT_LT(window->Band.bandLower->at(i).y(), window->Band.curve->at(i).y());
    }
}

// D0, typed, is the one the fraction of the body uses (the published sample: 59.02 % at 2.7 Gy,
// 50.36 % with limits 42.56 - 58.16 at 3.5 Gy, from an evaluation written apart).
TEST_F(CuWindow, ATypedMeanLethalDoseChangesTheFractionOfTheBody)
{
    CurveUncertaintyWindow *window = open();
    ASSERT_NE(window, nullptr);
    typeCovariance(window);
    const char *counts[] = {"302", "28", "22", "8", "1"};
    for (int k = 0; k < 5; ++k)
        window->Distribution->setCell(1, k + 1, counts[k]);
    window->CountButton->click();
    EXPECT_EQ(partialRow(window, 2),
              QStringList({"Body irradiated F (%)", "51.37", "59.02", "66.66"}));
    window->MeanLethalDose->setText("3.5");
    window->CountButton->click();
    EXPECT_EQ(partialRow(window, 2),
              QStringList({"Body irradiated F (%)", "42.56", "50.36", "58.16"}));
    EXPECT_EQ(partialRow(window, 1)[2], "4.1379") << "the dose of λ does not depend on D0";
}

} // namespace
} // namespace orbela::test
