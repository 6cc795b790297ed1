#pragma once

#include "assessment/curve_dose.h"
#include "common/extended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// A heterogeneous exposure: two doses at once (a person partly shielded, or exposed twice). The
// cells are a mixture of two Poisson distributions, P(k) = ω Pois(k; λ1) + (1 - ω) Pois(k; λ2)
// with λ1 >= λ2 >= 0, fitted by maximum likelihood. Its two nested models are Dolphin's
// (λ2 = 0) and the whole body (ω = 1, or λ1 = λ2); the maximum may lie on either boundary.

inline constexpr int kHeterogeneousMaxClasses = 50; // cells with 0 .. 49 aberrations
// χ²₁(0.95): the profile-likelihood limits are where 2 (ℓ̂ - ℓ_p) reaches it.
inline constexpr Extended kChiSquare1At95 = 3.841458820694124L;

struct MixtureParameters
{
    Extended omega = 1, lambda1 = 0, lambda2 = 0;
};

// The full log-likelihood of a distribution (cells with 0, 1, 2, ... aberrations), ln k! terms
// included.
Extended mixtureLogLikelihood(const std::vector<std::int64_t> &distribution,
                              const MixtureParameters &p);

enum class HeterogeneousFit {
    TwoDoses, // the maximum lies inside: 0 < ω < 1, λ1 > λ2 > 0
    Dolphin, // on the boundary λ2 = 0: Dolphin's partial-body fit
    WholeBody, // on the boundary ω = 1, λ1 = λ2: one Poisson distribution
};

struct HeterogeneousResult
{
    HeterogeneousFit fit = HeterogeneousFit::TwoDoses;
    double omega = 1, lambda1 = 0, lambda2 = 0, logLikelihood = 0;
    // 95 % profile-likelihood limits, each where the globally maximised profile's deviance
    // reaches χ²₁(0.95); λ1's upper limit none where it does not exist (said in `notes`), any
    // limit none where no bracket was found within the range (said in `messages`).
    std::optional<double> omegaLcl, omegaUcl, lambda1Lcl, lambda1Ucl, lambda2Lcl, lambda2Ucl;
    // The doses of λ1, λ2 and of their limits on the curve (0 at or below its c); none where the
    // curve gives none.
    std::optional<double> dose1, dose1Lcl, dose1Ucl, dose2, dose2Lcl, dose2Ucl;
    std::optional<double> fraction1; // of the body at D1, with the mean lethal dose D0
    double logLikelihoodWholeBody = 0, logLikelihoodDolphin = 0;
    double devianceDolphinVsWhole = 0, pDolphinVsWhole = 0;
    double devianceTwoVsDolphin = 0, pTwoVsDolphin = 0;
    std::string fitNote; // which model the maximum is, said where it lies on a boundary
    std::string verdict; // which model the tests support at 5 %
    std::vector<std::string> messages; // why a limit or a dose is missing
    std::vector<std::string> notes; // what the user should know beside a limit, not a fault
};

struct HeterogeneousOutcome
{
    std::optional<HeterogeneousResult> result;
    std::string refusal; // why there is no fit at all
};

inline const char *const kHetTooFewClassesMessage
    = "The two-dose fit needs cells in at least two classes of the distribution.";
inline const char *const kHetNeedsTwoMessage
    = "The two-dose fit needs at least one cell with two or more aberrations.";
inline const char *const kHetTooManyMessage
    = "The distribution holds more than 2147483647 cells or aberrations in all, more than the "
      "program counts.";
inline const char *const kHetTooManyClassesMessage
    = "The two-dose fit takes at most 50 classes (0 to 49 aberrations a cell).";
inline const char *const kHetDolphinNote
    = "The maximum lies on the boundary λ2 = 0: the fit is Dolphin's partial-body estimate "
      "(the irradiated cells at λ1, the others unexposed).";
inline const char *const kHetWholeBodyNote
    = "The maximum is the whole-body fit (ω = 1, λ1 = λ2, one Poisson distribution): there is "
      "no evidence of two doses.";
inline const char *const kHetVerdictTwo
    = "At 5 % the data support two doses: the two-dose fit is better than Dolphin's. The tests "
      "are approximate: on whole-body samples they reject the whole body more often than 5 % (see "
      "the help).";
inline const char *const kHetVerdictDolphin
    = "At 5 % the data support Dolphin's partial-body exposure (one dose to part of the body), "
      "not two doses. The tests are approximate: on whole-body samples they reject the whole body "
      "more often than 5 % (see the help).";
inline const char *const kHetVerdictWhole
    = "At 5 % the data support a whole-body exposure: there is no evidence of two doses or of a "
      "partial-body exposure. The tests are approximate: on whole-body samples they reject the "
      "whole body more often than 5 % (see the help).";
inline const char *const kHetNoDoseMessage
    = "The calibration curve gives no dose for a yield of the two-dose fit, so that dose is "
      "missing.";
inline const char *const kHetNoLimitMessage
    = "A profile-likelihood limit was not found within the range searched, so it is missing.";
inline const char *const kHetNoLambda1UpperNote
    = "λ1 has no upper limit: a share of cells vanishing towards 0 at an ever larger λ1 stays "
      "within the 95 % bound of the profile likelihood, so no yield (and no dose D1) is too high "
      "for these data.";
inline const char *const kHetFailedMessage
    = "The two-dose fit could not be computed for this distribution (a numerical search "
      "failed), so it is missing.";

// The fit, its limits and tests, and the doses on `curve` (its c, b and A = a G). D0 is the mean
// lethal dose (> 0). Throws an Error for a negative count or a D0 not above 0; every other failure
// is a refusal (kHetFailedMessage), never an exception.
HeterogeneousOutcome evaluateHeterogeneous(const std::vector<std::int64_t> &distribution,
                                           const CurveInUse &curve, double d0);

} // namespace orbela
