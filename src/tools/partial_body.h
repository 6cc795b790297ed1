#pragma once

#include "calibration/main_fields.h"
#include "common/extended.h"
#include "common/fields.h"
#include "reports/report_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbela {

// The u-test's limit: beyond +-1.96 a distribution's dispersion index rejects the Poisson
// distribution at the 5 % level (two-sided). In long double, so a u of either precision compares
// with it the same way as with the double 1.96.
inline constexpr Extended kUTestLimit = 1.96L;

// Partial-body exposure: the u-test of the distribution of aberrations among the scored cells
// against Poisson, and, by Dolphin's method, the yield in the exposed fraction, its dose and the
// percent of the body exposed.

inline constexpr int kPbeClasses = 11; // 0 .. 10 aberrations
inline constexpr int kPbeCandidates = 451; // yields 0.01 .. 4.51
inline constexpr double kDefaultD0 = 2.7;
inline constexpr double kLnOneOver037 = 0.994252273343867;

inline const char *const kPbeNoDataMessage = "Mistake! No data entered.";
inline const char *const kPbeNoAberrantCellsMessage
    = "Mistake! Number of scored cells must be larger than the number of cells without "
      "aberrations.";
inline const char *const kPbeTooManyAberrationsMessage = "Number of aberrations is too large!";
inline const char *const kPbeUnderdispersedMessage
    = "The distribution of aberrations is significantly underdispersed. The calculation of dose "
      "to part of body is not possible.";
inline const char *const kPbePoissonianMessage
    = "The distribution of aberrations is Poissonian, therefore no partial-body exposure occurred.";
inline const char *const kPbeNegativeCountMessage
    = "Mistake! The numbers of cells must be whole numbers of 0 or more.";
inline const char *const kPbeTooLargeMessage
    = "Mistake! The numbers of cells are too large. The totals must stay below 2147483648.";
inline const char *const kPbeNoAberrationsMessage
    = "Mistake! The cells counted as aberrant carry no aberrations. Please check the order of the "
      "classes in the table: the first row must be class 0.";
inline const char *const kPbeSingleCellMessage
    = "Mistake! A single scored cell is too few to test the distribution of aberrations.";
inline const char *const kPbeDolphinNotApplicableMessage
    = "Dolphin's method does not apply to this distribution: it puts all the scored cells or more "
      "in the exposed fraction, so no partial body dose or percent of body exposed can be given.";
inline const char *const kPbeWholeBodyTooManyMessage
    = "The dose to the whole body cannot be estimated from more than 300 aberrations, so it is "
      "shown as 0; the partial body result does not depend on it.";
inline const char *const kPbeBelowCurveMessage
    = "The yield to the exposed fraction lies below the calibration curve, so no partial body dose "
      "can be computed; it is shown as 0.";

// The window's fields.
struct PbeFields
{
    Grid &StringGrid1; // "Class" / "Number of cells", heading row and 11 data rows
    TextField &Edit19; // D0
    TextField &Edit1; // sum of aberrations X
    TextField &Edit18; // mean aberrations per cell
    TextField &Edit11; // aberrant cells
    TextField &Edit3; // non-aberrant cells
    TextField &Edit2; // total cells, not displayed
    TextField &Edit23; // dispersion index
    TextField &Edit14; // u
    TextField &Edit21; // "Yes", "No" or "Yes/No"
    TextField &Edit16; // dose to whole body
    TextField &Edit10; // yield to exposed fraction
    TextField &Edit6; // partial body dose
    TextField &Edit17; // percent of body exposed
    FlagField &resultsVisible; // the "Results" group
    std::size_t &candidatePosition; // the state of the yield search
    bool &dolphinApplies; // false: the results show no partial body dose or percent
};

// The candidate yields of Dolphin's search, as texts in the current locale.
const std::vector<std::string> &pbeCandidates();

// Dolphin's equation y / (1 - e^-y) = T, the mean number of aberrations per aberrant cell, solved
// on the candidate grid 0.01 .. 4.51: the search steps up while the function stays below T and
// takes the nearer of the two candidates around T, the lower on a tie (and 0.01 below g(0.01)).
// T must not exceed 4.5, which g(4.45) passes.
struct DolphinSearch
{
    std::size_t winner = 0; // the candidate's index
    std::size_t position = 0; // where the search stopped, the upper candidate
    double yield = 0; // the candidate's value
};
DolphinSearch dolphinGridSearch(double T);

// The sample variance of a distribution of X aberrations among N cells (N > 1, X > 0) with the
// sum of squares S and the mean X / N, its dispersion index s^2 / mean, and the u-test of that
// index against the Poisson distribution (0 when X = 1, where q vanishes).
struct DispersionTest
{
    double variance = 0;
    Extended index = 0;
    Extended u = 0;
};
DispersionTest dispersionTest(std::int64_t X, std::int64_t N, double S, double mean);

// The window's start state: headings and class labels, zero counts, every result "0", the verdict
// "Yes/No", the "Results" group visible.
void setUpPbeFields(PbeFields &pbe);

// "Count": the statistics, the verdict, the partial-body dose and the whole-body dose from the
// main window's Count (run with the main window's own messages and busy cursor, `mainUi`, when
// given); the main window is left without observation or marks.
void pbeCountCommand(PbeFields &pbe, MainFields &main, CommandUi &ui, CommandUi *mainUi = nullptr);

// "Clear".
void pbeClearCommand(PbeFields &pbe, MainFields &main);

// The opener's check on the main window: coefficients present ("0" counts).
bool partialBodyMayOpen(const MainFields &main, CommandUi &ui);

// What the opener does to the fields once the window shows: D0 2.7 and the main window's
// observation and marks cleared.
void pbeOpen(PbeFields &pbe, MainFields &main);

// The report of the window's inputs and results, as they show now.
void writePbeReport(const PbeFields &pbe, const MainFields &main, const std::string &mainCaption,
                    ReportView &report);

// The window's show of D0 and read of its results as texts, for a caller that runs its commands
// on its fields (orbela-calc), so the fields' names stay here.
inline void showPbeD0(PbeFields &pbe, const std::string &d0)
{
    pbe.Edit19.setText(d0);
}
struct PbeShown
{
    std::string sum, mean, aberrantCells, nonAberrantCells, totalCells, dispersionIndex, uValue,
        poissonian, wholeBodyDose, yieldToExposedFraction, partialBodyDose, percentExposed;
    bool resultsVisible = true; // the "Results" group, which holds the last three
};
inline PbeShown readPbeShown(const PbeFields &pbe)
{
    return {pbe.Edit1.text(),          pbe.Edit18.text(), pbe.Edit11.text(), pbe.Edit3.text(),
            pbe.Edit2.text(),          pbe.Edit23.text(), pbe.Edit14.text(), pbe.Edit21.text(),
            pbe.Edit16.text(),         pbe.Edit10.text(), pbe.Edit6.text(),  pbe.Edit17.text(),
            pbe.resultsVisible.value()};
}

// A full set of the window's fields on plain values.
struct PlainPbeFields
{
    PlainGrid StringGrid1 {2, 12};
    PlainTextField Edit19, Edit1, Edit18, Edit11, Edit3, Edit2, Edit23, Edit14, Edit21, Edit16,
        Edit10, Edit6, Edit17;
    PlainFlag resultsVisible {true};
    std::size_t candidatePosition = 0;
    bool dolphinApplies = true;

    PbeFields fields()
    {
        return {StringGrid1,   Edit19, Edit1,          Edit18,
                Edit11,        Edit3,  Edit2,          Edit23,
                Edit14,        Edit21, Edit16,         Edit10,
                Edit6,         Edit17, resultsVisible, candidatePosition,
                dolphinApplies};
    }
};

} // namespace orbela
