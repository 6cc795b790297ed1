/*
 * Carries the covariance of the curve's coefficients and the variance of the yield through the
 * dose's gradient to symmetric normal limits. A missing dose returns nothing silently; the other
 * refusals add one message first.
 */
#include "assessment/delta_method.h"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>

namespace orbela {

std::optional<DeltaLimits> deltaLimits(const CurveInUse &curve, const std::optional<double> &dose,
                                       double yield, Extended X, Extended N,
                                       const std::optional<SampleDispersion> &sample,
                                       std::vector<std::string> &messages)
{
    if (!dose)
        return std::nullopt;
    // Here the Poisson sigma would be 0 and the yield's interval would have no width.
    if (X == 0) {
        messages.push_back(kUncDeltaZeroMessage);
        return std::nullopt;
    }
    DeltaLimits d;
    // A Poisson count has variance X: 25 aberrations in 500 cells give 5 / 500 = 0.01.
    Extended sigmaY = std::sqrt(X) / N;
    // An overdispersed sample carries its own variance.
    if (sample && sample->index && *sample->index >= 1)
        sigmaY = std::sqrt(static_cast<Extended>(*sample->variance) / N);
    const std::optional<DoseGradient> g = doseGradient(curve.c, curve.b, curve.A, curve.G, yield);
    if (!g) {
        messages.push_back(kUncDeltaFailedMessage);
        return std::nullopt;
    }
    // The two parts add without a cross term, so the yield is taken as independent of the curve's
    // coefficients.
    const Extended variance
        = curveDoseVariance(curve.covariance, *g) + (*g)[3] * (*g)[3] * sigmaY * sigmaY;
    // The negated comparison also catches NaN, before the square root.
    if (!(variance >= 0) || !std::isfinite(variance)) {
        messages.push_back(kUncNotPositiveMessage);
        return std::nullopt;
    }
    // The same for every sample: computed once.
    static const Extended z
        = boost::math::quantile(boost::math::normal_distribution<Extended>(), 0.975L);
    const Extended sigmaD = std::sqrt(variance);
    d.sigmaYield = static_cast<double>(sigmaY);
    d.sigmaDose = static_cast<double>(sigmaD);
    // Only the limits are cut at 0; the sigmas stay whole.
    auto clamp = [](Extended x) { return static_cast<double>(std::max<Extended>(x, 0)); };
    d.yieldLcl = clamp(yield - z * sigmaY);
    d.yieldUcl = clamp(yield + z * sigmaY);
    d.doseLcl = clamp(*dose - z * sigmaD);
    d.doseUcl = clamp(*dose + z * sigmaD);
    return d;
}

} // namespace orbela
