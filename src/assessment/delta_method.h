#pragma once

#include "assessment/curve_dose.h"
#include "assessment/sample_dispersion.h"

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The delta method's 95 % normal limits of the dose, from the curve's covariance and the
// variance of the yield.

struct DeltaLimits
{
    double sigmaYield = 0, sigmaDose = 0;
    double yieldLcl = 0, yieldUcl = 0, doseLcl = 0, doseUcl = 0; // a negative limit is 0
};

inline const char *const kUncDeltaZeroMessage
    = "With no aberration observed the delta method does not apply; Merkle's limits cover this "
      "case.";
inline const char *const kUncDeltaFailedMessage
    = "The delta method cannot be computed at this dose (the curve's slope is zero there).";
inline const char *const kUncNotPositiveMessage
    = "The covariance of the coefficients gives a negative variance of the curve, so Merkle's "
      "limits cannot be computed. Please, check the covariance.";

// The limits of `dose`, the dose of `yield` = X / N on `curve`; an overdispersed `sample` (its
// dispersion index at least 1) carries its own variance instead of the Poisson one. None, with
// the reason in `messages`, where the method does not apply.
std::optional<DeltaLimits> deltaLimits(const CurveInUse &curve, const std::optional<double> &dose,
                                       double yield, Extended X, Extended N,
                                       const std::optional<SampleDispersion> &sample,
                                       std::vector<std::string> &messages);

} // namespace orbela
