#pragma once

#include "assessment/curve_dose.h"
#include "assessment/partial_body_limits.h"
#include "calibration/main_fields.h"
#include "common/extended.h"
#include "common/fields.h"
#include "reports/report_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The dose of an observation with the calibration curve's own uncertainty: Merkle's limits (the
// curve's confidence band crossed with the yield's limits), the delta method, and the
// overdispersion of the calibration scaling the covariance.

enum class OverdispersionMode { Automatic, Poisson, QuasiPoisson };

struct UncertaintyInput
{
    double c = 0, b = 0, a = 0; // the curve of an acute exposure
    double G = 1; // the time factor of a protracted exposure; 1 for an acute one
    CurveCovariance covariance;
    std::optional<double> dispersion; // the calibration's chi-square per degree of freedom
    OverdispersionMode mode = OverdispersionMode::Automatic;
    std::int64_t aberrations = 0, cells = 0;
    // Cells with 0, 1, 2, ... aberrations; when given, the totals come from it.
    std::vector<std::int64_t> distribution;
    double meanLethalDose = kDefaultMeanLethalDose; // D0 of the partial-body estimate
};

// Merkle's limits at one level for both the curve and the yield.
struct MerkleLimits
{
    double level = 0;
    int coefficients = 0; // the degrees of freedom of the band: coefficients with a variance
    double bandFactor = 0; // R, the square root of the chi-square quantile
    double yieldLcl = 0, yieldUcl = 0;
    std::optional<double> doseLcl, doseUcl; // none where the band does not reach the limit
    bool refused = false; // no band: the covariance is zero or not positive semi-definite
};

struct DeltaLimits
{
    double sigmaYield = 0, sigmaDose = 0;
    double yieldLcl = 0, yieldUcl = 0, doseLcl = 0, doseUcl = 0; // a negative limit is 0
};

struct SampleDispersion
{
    std::int64_t cells = 0, aberrations = 0;
    std::optional<double> variance, index, u; // none for one cell or no aberration
    bool poissonRejected = false; // |u| > 1.96
};

struct UncertaintyResult
{
    double yield = 0;
    std::optional<double> dose; // none where the curve gives no dose for the yield
    double curveA = 0; // the quadratic coefficient the dose uses, a G
    double g = 1;
    std::optional<double> dispersion;
    double covarianceScale = 1;
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    bool covarianceUsable = true; // false where it gives the curve a negative variance
    MerkleLimits merkle83, merkle95;
    std::optional<DeltaLimits> delta;
    std::optional<SampleDispersion> sample;
    std::optional<PartialBodyOutcome> partialBody; // with a distribution
    std::vector<std::string> messages; // why a limit is missing
    std::vector<std::string> notes; // what the user should know beside the limits
};

inline constexpr double kMerkleLevels[] = {0.83, 0.95};
// The largest dose searched for a crossing of the band.
inline constexpr double kMaxBandDose = 100;

inline const char *const kUncNoDoseMessage
    = "The calibration curve gives no dose for this yield, so no method gives dose limits.";
inline const char *const kUncNoCovarianceMessage
    = "The covariance of the coefficients is zero, so Merkle's limits cannot be computed.";
inline const char *const kUncNotPositiveMessage
    = "The covariance of the coefficients gives a negative variance of the curve, so Merkle's "
      "limits cannot be computed. Please, check the covariance.";
inline const char *const kUncNoUpperMessage
    = "The lower band of the curve does not reach the upper limit of the yield up to 100 Gy, so "
      "there is no upper dose limit (Merkle ";
inline const char *const kUncNoLowerMessage
    = "The upper band of the curve does not reach the lower limit of the yield up to 100 Gy, so "
      "there is no lower dose limit (Merkle ";
inline const char *const kUncDeltaZeroMessage
    = "With no aberration observed the delta method does not apply; Merkle's limits cover this "
      "case.";
inline const char *const kUncDeltaFailedMessage
    = "The delta method cannot be computed at this dose (the curve's slope is zero there).";
inline const char *const kUncNoDispersionNote
    = "With three calibration points the overdispersion is not defined: the covariance is not "
      "scaled.";
inline const char *const kUncPoissonRejectedNote
    = "The u-test rejects the Poisson distribution of this sample (|u| > 1.96): a whole-body "
      "estimate may not apply to it.";
inline const char *const kUncTooManyMessage
    = "The distribution holds more than 2147483647 cells or aberrations in all, more than the "
      "program counts.";
inline const char *const kUncCovarianceUnknownNote
    = "The covariance of these coefficients is not known (they are not the last fit's): please "
      "type it.";

// The real roots in [lo, hi] of the polynomial with coefficients p (p[i] of x^i), ascending.
std::vector<Extended> polynomialRoots(const std::vector<Extended> &p, Extended lo, Extended hi);

// What of the evaluation depends on the curve alone (its covariance, the overdispersion, G), the
// same for every observation on it: a batch checks it once for all its samples.
struct CovarianceCheck
{
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    int coefficients = 0; // the coefficients with a variance
    double scale = 1; // the overdispersion the covariance is scaled by
    bool allZero = false;
    bool negative = false; // it gives the curve a negative variance somewhere
    std::vector<std::string> notes; // the variances taken as 0, an overdispersion not defined
};

CovarianceCheck checkCovariance(const UncertaintyInput &input);

// Merkle's levels to evaluate: a batch shows only the 83 % limits; the window and orbela-calc
// both.
enum class MerkleLevels { Both, Only83 };

// The whole evaluation. Throws an Error only where the input itself is not usable (no cells,
// counts below 0).
UncertaintyResult evaluateUncertainty(const UncertaintyInput &input);

// The same with the covariance checked before (checked = checkCovariance(input), or of an input
// on the same curve); with MerkleLevels::Only83, merkle95 stays as it starts (level 0).
UncertaintyResult evaluateUncertainty(const UncertaintyInput &input, const CovarianceCheck &checked,
                                      MerkleLevels levels);

// --- The window's command, on its fields -----------------------------------------------------

inline const char *const kUncMethodPoisson = "Poisson only";
inline const char *const kUncMethodMerkle83 = "Merkle 83 %/83 %";
inline const char *const kUncMethodMerkle95 = "Merkle 95 %/95 %";
inline const char *const kUncMethodDelta = "Delta method 95 %";
inline const char *const kUncModeAutomatic = "Automatic";
inline const char *const kUncModePoisson = "Poisson";
inline const char *const kUncModeQuasi = "Quasi-Poisson";
inline constexpr int kUncClasses = 11; // cells with 0 .. 10 aberrations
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
    TextField &t, &t0; // hours; both empty for an acute exposure
    TextField &overdispersion; // kUncModeAutomatic, kUncModePoisson or kUncModeQuasi
    TextField &chartLevel; // "83 %" or "95 %"
    TextField &dose;
    Grid &methods; // columns method, lower, dose, upper; rows 1..4 the methods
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

// "Count": every method into the results and the chart, and with a distribution the
// partial-body estimate. Returns the evaluation when it came to the end.
std::optional<UncertaintyResult> curveUncertaintyCountCommand(CurveUncertaintyFields &f,
                                                              CommandUi &ui);

// The dose and the limits of the main window's Count for the same curve and observation, as its
// texts (dose, lower, upper); none where that Count says something instead (beyond its 300
// aberrations, say), its message, named by the row, in `why`.
std::optional<std::array<std::string, 3>>
poissonOnlyRow(const UncertaintyInput &input, const UncertaintyResult &result, std::string &why);

// The overdispersion and what it did to the covariance, as the window shows it.
std::string scaleText(const UncertaintyResult &result);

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
    PlainGrid methods {4, 5};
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
