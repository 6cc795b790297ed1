#pragma once

#include "assessment/curve_uncertainty.h"
#include "calibration/main_fields.h"
#include "common/fields.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"

#include <array>
#include <optional>
#include <string>

namespace orbela {

// The dose-uncertainty window's commands on its fields: what it reads, the texts it writes, its
// chart and its report.

inline const char *const kUncMethodPoisson = "Poisson only";
inline const char *const kUncMethodMerkle83 = "Merkle 83 %/83 %";
inline const char *const kUncMethodMerkle95 = "Merkle 95 %/95 %";
inline const char *const kUncMethodDelta = "Delta method 95 %";
inline const char *const kUncMethodBayesRowName = "Bayesian (posterior)";
inline const char *const kUncModeAutomatic = "Automatic";
inline const char *const kUncModePoisson = "Poisson";
inline const char *const kUncModeQuasi = "Quasi-Poisson";
inline constexpr int kUncClasses = 50; // cells with 0 .. 49 aberrations
inline const char *const kPbRowYield = "Yield λ (aberrations/cell)";
inline const char *const kPbRowDose = "Dose (Gy)";
inline const char *const kPbRowFraction = "Body irradiated F (%)";

struct CurveUncertaintyFields
{
    TextField &c, &b, &a;
    TextField &varC, &covCB, &covCA, &varB, &covBA, &varA;
    TextField &dispersion; // the calibration's overdispersion, typed or from the fit
    TextField &aberrations, &cells;
    Grid &distribution; // column 1, rows 1..11: cells with 0..10 aberrations
    TextField &t, &t0; // hours; both empty, or t = 0, for an acute exposure
    TextField &overdispersion; // kUncModeAutomatic, kUncModePoisson or kUncModeQuasi
    TextField &chartLevel; // "83 %" or "95 %"
    TextField &dose;
    // Columns method, lower, dose, upper; rows 1..4 the methods, row 5 the posterior's (its
    // command, in posterior_command.h, fills it).
    Grid &methods;
    TextField &scaleResult; // the overdispersion and whether it scaled the covariance
    TextField &dispersionIndex, &uValue;
    TextField &notes;
    SeriesField &curve, &bandUpper, &bandLower;
    SeriesField &yieldLine, &yieldLclLine, &yieldUclLine;
    SeriesField &doseLine, &doseLclLine, &doseUclLine;
    // The partial-body estimate of a given distribution.
    TextField &meanLethalDose; // D0 [Gy]
    TextField &irradiatedCells; // f
    Grid &partialBody; // columns quantity, lower, estimate, upper; rows 1..3 λ, dose, F in %
    TextField &partialBodyNotes; // the u-test's verdict, and why an estimate is missing
};

// The start texts: headings, class labels, empty results.
void setUpCurveUncertaintyFields(CurveUncertaintyFields &f);

// The opener's check: coefficients present.
bool curveUncertaintyMayOpen(const MainFields &main, CommandUi &ui);

// Copies the main window's curve and observation; the fit's covariance and overdispersion only
// when the coefficient fields still hold the texts that fit wrote.
void curveUncertaintyOpen(CurveUncertaintyFields &f, const MainFields &main);

// Whether the fit state's covariance belongs to the coefficients the main window shows: the last
// fit completed and wrote exactly these texts. Never another curve's covariance.
bool fitCovarianceKnown(const MainFields &main);

// The main window's curve with the fit's covariance and overdispersion, as the window takes them
// (through the texts it shows them in), for an acute exposure; none where the covariance of these
// coefficients is not known. The observation is left to the caller.
std::optional<UncertaintyInput> knownCurveUncertainty(const MainFields &main);

// Reads the fields into an input; a bad field is a message naming it, and nothing.
std::optional<UncertaintyInput> readUncertaintyInput(const CurveUncertaintyFields &f,
                                                     CommandUi &ui);

// Whether a command draws its chart: a window that shows it does; orbela-calc and a batch, which
// show none, leave its points uncomputed (the series stay empty).
enum class Chart { Drawn, LeftOut };

// "Count": every method into the results and the chart, and with a distribution the
// partial-body estimate. Returns the evaluation when it came to the end. A method left out
// (orbela-calc's batch, told so) shows "none" and says nothing. `checked`, where given, is the
// check of the covariance on the curve these fields hold (checkCovariance), made once for all the
// rows of a batch: it depends on the curve alone.
std::optional<UncertaintyResult>
curveUncertaintyCountCommand(CurveUncertaintyFields &f, CommandUi &ui, Chart chart = Chart::Drawn,
                             UncertaintyMethods methods = {},
                             const CovarianceCheck *checked = nullptr);

// The dose and the limits of the main window's Count for the same curve and observation, as its
// texts (dose, lower, upper); beyond its 300 aberrations those of the closed form, with
// `closedForm` set. None where that Count says something instead, its message, named by the row,
// in `why`.
std::optional<std::array<std::string, 3>> poissonOnlyRow(const UncertaintyInput &input,
                                                         const UncertaintyResult &result,
                                                         std::string &why, bool &closedForm);

// The overdispersion and what it did to the covariance, as the window shows it.
std::string scaleText(const UncertaintyResult &result);

// The curve, its band at the level `chartLevel` names and the limits of a result with a dose, into
// the chart's series; nothing without a dose. Count draws it; a change of level redraws it alone.
void drawCurveUncertaintyChart(CurveUncertaintyFields &f, const UncertaintyResult &result);

// The series of a chart of a curve and its band (see drawCurveBand).
struct CurveBandSeries
{
    SeriesField &curve, &bandUpper, &bandLower;
    SeriesField &yieldLine, &yieldLclLine, &yieldUclLine;
    SeriesField &doseLine, &doseLclLine, &doseUclLine;
};

// `curve` with the band of `merkle` from 0 to a little beyond the dose and its upper limit, the
// yield and its limits across, the dose and its limits up; a line that does not exist (a yield
// below 0, a missing limit) is cleared. The chart of the dose-uncertainty and the translocations
// windows.
void drawCurveBand(CurveBandSeries s, const CurveInUse &curve, double yield, double dose,
                   const MerkleLimits &merkle);

// "Clear": the results, the distribution and the chart; the curve and its covariance stay.
void curveUncertaintyClearCommand(CurveUncertaintyFields &f);

void writeCurveUncertaintyReport(const CurveUncertaintyFields &f, const std::string &mainCaption,
                                 ReportView &report);

// A dose as the window shows it, 4 decimals, a negative one as 0.
std::string uncertaintyDoseText(double dose);

struct PlainCurveUncertaintyFields
{
    PlainTextField c, b, a, varC, covCB, covCA, varB, covBA, varA, dispersion, aberrations, cells;
    PlainGrid distribution {2, kUncClasses + 1};
    PlainTextField t, t0, overdispersion, chartLevel, dose;
    PlainGrid methods {4, 6};
    PlainTextField scaleResult, dispersionIndex, uValue, notes;
    PlainSeries curve, bandUpper, bandLower, yieldLine, yieldLclLine, yieldUclLine, doseLine,
        doseLclLine, doseUclLine;
    PlainTextField meanLethalDose, irradiatedCells;
    PlainGrid partialBody {4, 4};
    PlainTextField partialBodyNotes;

    CurveUncertaintyFields fields()
    {
        return {c,
                b,
                a,
                varC,
                covCB,
                covCA,
                varB,
                covBA,
                varA,
                dispersion,
                aberrations,
                cells,
                distribution,
                t,
                t0,
                overdispersion,
                chartLevel,
                dose,
                methods,
                scaleResult,
                dispersionIndex,
                uValue,
                notes,
                curve,
                bandUpper,
                bandLower,
                yieldLine,
                yieldLclLine,
                yieldUclLine,
                doseLine,
                doseLclLine,
                doseUclLine,
                meanLethalDose,
                irradiatedCells,
                partialBody,
                partialBodyNotes};
    }
};

} // namespace orbela
