#pragma once

#include "assessment/curve_uncertainty.h"
#include "assessment/curve_unit.h"

#include <array>
#include <optional>
#include <string>

namespace orbela {

// The dose-uncertainty window's commands on its fields: what it reads, the texts it writes, its
// chart and its report.

inline const char *const kUncMethodPoisson = "Poisson only";
inline const char *const kUncMethodBayesRowName = "Bayesian (posterior)";
inline constexpr int kUncClasses = 50; // cells with 0 .. 49 aberrations
inline const char *const kPbRowYield = "Yield λ (aberrations/cell)";
inline const char *const kPbRowDose = "Dose (Gy)";
inline const char *const kPbRowFraction = "Body irradiated F (%)";

struct CurveUncertaintyFields
{
    CurveFields curve; // the curve with its covariance (curve_unit.h)
    TextField &aberrations, &cells;
    Grid &distribution; // column 1, rows 1..kUncClasses: cells with 0, 1, ... aberrations
    TextField &t, &t0; // hours; both empty, or t = 0, for an acute exposure
    CurveChartFields chart; // its level "83 %" or "95 %", and its series
    TextField &dose;
    // Columns method, lower, dose, upper; rows 1..4 the methods, row 5 the posterior's (its
    // command, in posterior_command.h, fills it).
    Grid &methods;
    TextField &scaleResult; // the overdispersion and whether it scaled the covariance
    TextField &dispersionIndex, &uValue;
    TextField &notes;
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

// Copies the main window's curve (copyCurveFromMain) with its note, and its observation.
void curveUncertaintyOpen(CurveUncertaintyFields &f, const MainFields &main);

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

// "Clear": the results, the distribution and the chart; the curve and its covariance stay.
// With `distributionToo` false, the results alone.
void curveUncertaintyClearCommand(CurveUncertaintyFields &f, bool distributionToo = true);

void writeCurveUncertaintyReport(const CurveUncertaintyFields &f, const std::string &mainCaption,
                                 ReportView &report);

// A dose as the window shows it, 4 decimals, a negative one as 0.
std::string uncertaintyDoseText(double dose);

// What a limit that does not exist shows.
inline const char *const kUncNone = "none";

// A limit as uncertaintyDoseText shows it, or kUncNone.
std::string limitOrNone(const std::optional<double> &limit);

struct PlainCurveUncertaintyFields
{
    PlainCurveFields curve;
    PlainTextField aberrations, cells;
    PlainGrid distribution {2, kUncClasses + 1};
    PlainTextField t, t0;
    PlainCurveChartFields chart;
    PlainTextField dose;
    PlainGrid methods {4, 6};
    PlainTextField scaleResult, dispersionIndex, uValue, notes;
    PlainTextField meanLethalDose, irradiatedCells;
    PlainGrid partialBody {4, 4};
    PlainTextField partialBodyNotes;

    CurveUncertaintyFields fields()
    {
        return {curve.fields(),
                aberrations,
                cells,
                distribution,
                t,
                t0,
                chart.fields(),
                dose,
                methods,
                scaleResult,
                dispersionIndex,
                uValue,
                notes,
                meanLethalDose,
                irradiatedCells,
                partialBody,
                partialBodyNotes};
    }
};

} // namespace orbela
