#pragma once

#include "assessment/curve_dose.h"
#include "assessment/delta_method.h"
#include "assessment/merkle_limits.h"
#include "assessment/partial_body_limits.h"
#include "assessment/sample_dispersion.h"
#include "common/extended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The dose of an observation with the calibration curve's own uncertainty: Merkle's limits (the
// curve's confidence band crossed with the yield's limits), the delta method, and the
// overdispersion of the calibration scaling the covariance.

// Automatic scales the covariance by a dispersion above 1, Poisson never, QuasiPoisson always;
// AsGiven never, for a covariance stored as it is to be used (a curve file's).
enum class OverdispersionMode { Automatic, Poisson, QuasiPoisson, AsGiven };

struct UncertaintyInput
{
    double c = 0, b = 0, a = 0; // the curve of an acute exposure
    double G = 1; // the time factor of a protracted exposure; 1 for an acute one
    CurveCovariance covariance;
    // c is known exactly (a background put in its place): its variance and covariances are left
    // out, with no note.
    bool interceptExact = false;
    std::optional<double> dispersion; // the calibration's chi-square per degree of freedom
    OverdispersionMode mode = OverdispersionMode::Automatic;
    std::int64_t aberrations = 0, cells = 0;
    // Cells with 0, 1, 2, ... aberrations; when given, the totals come from it.
    std::vector<std::int64_t> distribution;
    double meanLethalDose = kDefaultMeanLethalDose; // D0 of the partial-body estimate
};

struct UncertaintyResult
{
    double yield = 0;
    std::optional<double> dose; // none where the curve gives no dose for the yield
    bool belowCurve = false; // the yield lies below the curve at every dose: the dose is 0
    double curveC = 0, curveB = 0; // the curve's c and b, as the input gives them
    double curveA = 0; // the quadratic coefficient the dose uses, a G
    double g = 1;
    std::optional<double> dispersion;
    double covarianceScale = 1;
    bool asGiven = false; // the covariance as a curve file gives it, not scaled again
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    bool covarianceUsable = true; // false where it is no covariance or gives a negative variance
    MerkleLimits merkle83, merkle95;
    std::optional<DeltaLimits> delta;
    std::optional<SampleDispersion> sample;
    std::optional<PartialBodyOutcome> partialBody; // with a distribution
    std::vector<std::string> messages; // why a limit is missing
    std::vector<std::string> notes; // what the user should know beside the limits

    // The curve the dose and the limits were read from.
    CurveInUse curveInUse() const
    {
        return {curveC, curveB, curveA, g, covariance, covarianceUsable};
    }
};

inline const char *const kUncNoDoseMessage
    = "The calibration curve gives no dose for this yield, so no method gives dose limits.";
inline const char *const kUncBelowCurveNote
    = "The yield lies below the calibration curve at every dose, so the curve gives it no dose: "
      "the estimate is 0 Gy, and Merkle's limits are the doses whose band holds the yield's "
      "limits.";
// The same where Merkle's limits are left out (a batch's --methods without merkle).
inline const char *const kUncBelowCurveWithoutMerkleNote
    = "The yield lies below the calibration curve at every dose, so the curve gives it no dose: "
      "the estimate is 0 Gy.";
inline const char *const kUncDeltaBelowCurveMessage
    = "The delta method needs a dose of the yield on the curve, and the curve gives none: it "
      "gives no limits here.";
inline const char *const kUncNoCovarianceMessage
    = "The covariance of the coefficients is zero, so Merkle's limits cannot be computed.";
inline const char *const kUncNoDispersionNote
    = "With three calibration points the overdispersion is not defined: the covariance is not "
      "scaled.";
// The u-test's rejection, its threshold in the locale's decimal mark as the u shown beside it.
std::string uncPoissonRejectedNote();
inline const char *const kUncTooManyMessage
    = "The distribution holds more than 2147483647 cells or aberrations in all, more than the "
      "program counts.";

// What of the evaluation depends on the curve alone (its covariance, the overdispersion, G), the
// same for every observation on it: a batch checks it once for all its samples.
struct CovarianceCheck
{
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    int coefficients = 0; // the coefficients with a variance
    double scale = 1; // the overdispersion the covariance is scaled by
    bool allZero = false;
    // The smallest eigenvalue of the covariance after the rounding rule, before the scale; below
    // 0 beyond rounding the matrix is no covariance at all, and no limit uses it.
    Extended smallestEigenvalue = 0;
    bool notCovariance = false;
    bool negative = false; // it gives the curve a negative variance somewhere
    // The curve's variance σ²(D) is beyond double somewhere in [0, 100 Gy] (or an element is
    // not finite): no method can use it, and a batch refuses it before its first row.
    bool tooLarge = false;
    std::vector<std::string> notes; // the variances taken as 0, an overdispersion not defined

    // Whether the limits may use it: a covariance that never makes the curve's variance negative.
    bool usable() const { return !notCovariance && !negative && !tooLarge; }
};

CovarianceCheck checkCovariance(const UncertaintyInput &input);

inline const char *const kUncCovarianceTooLargeMessage
    = "The covariance of the coefficients is too large: under it the curve's variance exceeds "
      "the largest number the program holds (about 1.8E308) between 0 and 100 Gy, so neither "
      "Merkle's limits nor the delta method nor the posterior can be computed. Please, check the "
      "covariance.";

// The dose of the yield on the curve (doseOfYield) into `dose`, with the note its edge needs (below
// the curve: 0 Gy; two roots: the larger) or the message that there is none; whether the yield
// lies below the curve.
bool readDose(const CurveInUse &curve, double yield, std::optional<double> &dose,
              std::vector<std::string> &notes, std::vector<std::string> &messages);

// Whether the check refuses the limits (a covariance of zeros or none at all), with the message
// that says why into `messages`.
bool refusedBy(const CovarianceCheck &checked, std::vector<std::string> &messages);

// Why a matrix whose smallest eigenvalue is this is no covariance, as the message says it.
std::string notACovarianceMessage(Extended eigenvalue);

// Merkle's levels to evaluate: a batch shows only the 83 % limits; the window and orbela-calc
// both; a batch told to leave Merkle's method out, neither.
enum class MerkleLevels { Both, Only83, None };

// The methods to evaluate: those the caller shows (a batch computes only what its columns hold).
// A method left out gives no limits and says nothing.
struct UncertaintyMethods
{
    MerkleLevels merkle = MerkleLevels::Both;
    bool delta = true;
    // A batch, which shows Merkle's limits to 4 decimals, takes them to those digits.
    MerklePrecision merklePrecision = MerklePrecision::Full;
};

// The whole evaluation. Throws an Error only where the input itself is not usable (no cells,
// counts below 0).
UncertaintyResult evaluateUncertainty(const UncertaintyInput &input);

// The same with the covariance checked before (checked = checkCovariance(input), or of an input
// on the same curve); with MerkleLevels::Only83, merkle95 stays as it starts (level 0).
UncertaintyResult evaluateUncertainty(const UncertaintyInput &input, const CovarianceCheck &checked,
                                      UncertaintyMethods methods);
inline UncertaintyResult evaluateUncertainty(const UncertaintyInput &input,
                                             const CovarianceCheck &checked, MerkleLevels levels)
{
    return evaluateUncertainty(input, checked, UncertaintyMethods {levels, true});
}

} // namespace orbela
