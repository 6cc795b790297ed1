#pragma once

#include "calibration/main_fields.h"
#include "common/extended.h"
#include "common/fields.h"
#include "reports/report_text.h"

#include <string>
#include <vector>

namespace orbela {

// The odds ratio of zero dose against a suspected dose: the chance of the observed count of
// dicentrics per 1000 cells when the expected number is the observed frequency itself, over the
// chance when it is what the calibration curve expects at the suspected dose; and the chance of
// the count over dose, the probability distribution of the dose.

inline const char *const kOrNoCellsMessage = "Please, enter the number of observed cells.";
inline const char *const kOrNoDoseMessage = "Please, enter the suspected dose in Gy.";
inline const char *const kOrNegativeYieldMessage
    = "The calibration curve gives a negative number of dicentrics at the suspected dose, so "
      "there is no chance to compute. Please, change the dose.";
inline const char *const kOrTooLargeMessage
    = "The odds ratio is too large to compute: the chance of the observed count at the suspected "
      "dose is too small to be held as a number.";
// Begin the messages of a Count or a plot that could not go on; the reason follows.
inline const char *const kOrFailedMessage = "The chances could not be computed: ";
inline const char *const kOrPlotFailedMessage
    = "The probability distribution could not be drawn from D = ";

// The window's captions, which its report repeats.
inline const char *const kOrGroupCaption = "Odds ratio";
inline const char *const kOrObservedLabel = "Observed dicentrics (per 1000 cells):"; // Label8
inline const char *const kOrDoseLabel = "Suspected dose [Gy]: "; // Label23
inline const char *const kOrExpectedLabel
    = "Expected dicentrics (per 1000 cells) for suspected dose: "; // Label25
inline const char *const kOrChanceLabel = "Chance of observing"; // Label7
inline const char *const kOrChanceSuspectedLabel = "Chance of observing "; // Label24
inline const char *const kOrPerCellsLabel = "dicentric(s) per 1000 cells: "; // Label5, Label6
inline const char *const kOrRatioLabel = "Odds ratio: "; // Label1

// The number of cells of every chance.
inline constexpr int kOrCells = 1000;
// The largest count whose factorial the Extended range holds (1755! is beyond it).
inline constexpr int kOrMaxCount = 1754;

struct OddsRatioFields
{
    TextField &Edit1; // c, copied
    TextField &Edit2; // b, copied
    TextField &Edit3; // a, copied
    TextField &Edit4; // observed per 1000 cells
    TextField &Edit5; // chance under the observed frequency
    TextField &Edit6; // odds ratio
    TextField &Edit7; // observed per 1000 cells, written at opening
    TextField &Edit8; // expected per 1000 cells
    TextField &Edit11; // aberrations observed, copied
    TextField &Edit12; // cells scored, copied
    TextField &Edit13; // suspected dose
    TextField &Edit14; // chance under the suspected dose
    TextField &Edit15; // expected per 1000 cells
    SeriesField &Series2; // the probability distribution
};

// The window's show of the suspected dose and read of its results as texts, for a caller that
// runs its commands on its fields (orbela-calc), so the fields' names stay here.
inline void showSuspectedDose(OddsRatioFields &f, const std::string &dose)
{
    f.Edit13.setText(dose);
}
struct OddsRatioShown
{
    std::string observedPer1000, expectedPer1000, chanceObserved, chanceSuspected, oddsRatio;
};
inline OddsRatioShown readOddsRatioShown(const OddsRatioFields &f)
{
    return {f.Edit4.text(), f.Edit15.text(), f.Edit5.text(), f.Edit14.text(), f.Edit6.text()};
}

// The chance of exactly k events in n cells at m per cell: (n m)^k e^(-m n) / k!, the power and
// the factorial by repeated multiplication in Extended. k is a whole number from 0. Throws a
// floating-point error where a step leaves the Extended range (always for k > kOrMaxCount).
Extended poissonChance(double m, Extended k, int n);

// x rounded to the nearest whole number, halves upward.
Extended roundHalfUp(Extended x);

// The points of the probability distribution for the count k, D = -5 to 5.999 in steps of 0.001
// accumulated in Extended; the same values as poissonChance at every point. When a point cannot
// be computed the curve ends before it and `failedAt` holds its dose.
struct ChanceCurve
{
    std::vector<ChartPoint> points;
    bool complete = true;
    Extended failedAt = 0;
    std::string reason;
};
ChanceCurve chanceCurve(Extended a, Extended b, Extended c, Extended k);

// The opener's checks on the main window: coefficients fitted, cells scored, and an observation
// that is a count. A text that does not read as a number of cells is a conversion error.
bool oddsRatioMayOpen(const MainFields &main, CommandUi &ui);

// The start texts, and what the opener copies from the main window once the window shows. An
// aberrations text that does not read is a conversion error after the copies.
void setUpOddsRatioFields(OddsRatioFields &odds);
void oddsRatioOpen(OddsRatioFields &odds, const MainFields &main);

// "Count": the chances and the odds ratio, then the plot. An error ends it with one message; the
// fields it wrote before keep their new texts, the results it did not come to show "0". Returns
// whether it came to the end.
bool oddsRatioCountCommand(OddsRatioFields &odds, CommandUi &ui);

// The Count without the plot.
bool oddsRatioChances(OddsRatioFields &odds, CommandUi &ui);

// The probability distribution for the observed count per 1000 cells, rounded as the chances
// round it. Returns whether it was drawn whole;
// a curve that could not be drawn whole keeps the points before the failure, with one message.
bool oddsRatioPlot(OddsRatioFields &odds, CommandUi &ui);

// "Clear": the results and the dose; Edit7 and the copies stay.
void oddsRatioClearCommand(OddsRatioFields &odds);

// The report of the window's texts.
void writeOddsRatioReport(const OddsRatioFields &odds, const std::string &mainCaption,
                          ReportView &report);

struct PlainOddsRatioFields
{
    PlainTextField Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit11, Edit12, Edit13,
        Edit14, Edit15;
    PlainSeries Series2;

    OddsRatioFields fields()
    {
        return {Edit1, Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,
                Edit8, Edit11, Edit12, Edit13, Edit14, Edit15, Series2};
    }
};

} // namespace orbela
