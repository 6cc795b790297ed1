#pragma once

#include "assessment/curve_dose.h"
#include "common/extended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// Partial-body exposure by Dolphin's method, solved by maximum likelihood: the cells scored are a
// mixture of a fraction f irradiated, with a Poisson yield λ, and cells without aberrations. The
// covariance of (λ, f) is the inverse of the observed information; the dose of λ on the curve and
// the fraction of the body irradiated carry it and the curve's covariance by the delta method.

// The λ of λ / (1 - e^-λ) = X / M: X aberrations in the M cells that have one; X > M.
Extended dolphinLambda(std::int64_t X, std::int64_t M);

struct DolphinFit
{
    Extended lambda = 0, f = 0;
    Extended varLambda = 0, varF = 0, covLambdaF = 0;
};

// The maximum-likelihood fit of a distribution (cells with 0, 1, 2, ... aberrations); none, with
// the reason in `refusal`, where the distribution cannot be of a partial-body exposure.
std::optional<DolphinFit> fitDolphin(const std::vector<std::int64_t> &distribution,
                                     std::string &refusal);

inline constexpr double kDefaultMeanLethalDose = 2.7; // D0, Gy

struct PartialBodyLimits
{
    double lambda = 0, lambdaSd = 0, lambdaLcl = 0, lambdaUcl = 0; // a negative limit is 0
    double f = 0, fSd = 0, covLambdaF = 0;
    // None where the curve gives no dose for λ; the limits none where the delta method fails.
    std::optional<double> dose, doseSd, doseLcl, doseUcl;
    // The fraction of the body irradiated, 0..1; limits clipped to [0, 1].
    std::optional<double> fraction, fractionSd, fractionLcl, fractionUcl;
    std::vector<std::string> messages; // why a dose or a limit is missing
};

struct PartialBodyOutcome
{
    std::optional<PartialBodyLimits> limits;
    std::string refusal; // why there is no partial-body estimate at all
};

inline const char *const kPbNeedsTwoMessage
    = "Dolphin's method needs at least one cell with two or more aberrations, so there is no "
      "partial-body estimate.";
inline const char *const kPbNotPartialStart
    = "The distribution is not over-dispersed enough for a partial-body exposure: Dolphin's "
      "method gives a fraction of irradiated cells f = ";
inline const char *const kPbNotPartialEnd = ", not below 1, so there is no partial-body estimate.";
inline const char *const kPbSingularMessage
    = "The likelihood of the partial-body fit has no proper maximum (its curvature is not "
      "positive definite), so there is no partial-body estimate.";
inline const char *const kPbNoDoseMessage
    = "The calibration curve gives no dose above 0 for the yield of the irradiated cells, so "
      "there is no partial-body dose.";
inline const char *const kPbNoDoseLimitsMessage
    = "The partial-body dose and fraction have no limits: the delta method cannot be computed at "
      "this dose (the curve's slope is zero there, or its covariance gives a negative variance).";

// The partial-body estimate of `distribution` on the curve as the dose-uncertainty evaluation
// used it (its a G, G and scaled covariance). D0 is the mean lethal dose (> 0).
PartialBodyOutcome evaluatePartialBody(const std::vector<std::int64_t> &distribution,
                                       const CurveInUse &curve, double d0);

// Which estimate the u-test of the distribution supports, as a sentence; none for a u that could
// not be computed (one cell, or no aberration).
std::string partialBodyVerdict(const std::optional<double> &u);

} // namespace orbela
