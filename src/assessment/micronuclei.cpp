/*
 * Turns a distribution of micronuclei over cells into a yield, a dose and the dose's limits by two
 * methods. The sample's dispersion is settled first, because its factor f widens the yield's
 * limits behind both Merkle results. The dose is then read from the curve and the covariance
 * checked, and the results gather in one structure that later steps read back. Notes and messages
 * pile up in the order of the steps.
 */
#include "assessment/micronuclei.h"

#include "common/errors.h"
#include "dose/yield_dose.h"
#include "tools/partial_body.h"

#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbela {

// Treats X counts with dispersion f as a Poisson count of X / f in N / f cells. With X = 20, N =
// 1000 and f = 2 the quantiles are those of shapes 10 and 11, times 2 / 1000, so the limits lie
// around the yield 0.02. N and f must be above 0.
YieldLimits equivalentPoissonYieldLimits(std::int64_t aberrations, std::int64_t cells, Extended f,
                                         double level)
{
    const Extended X = static_cast<Extended>(aberrations);
    const Extended N = static_cast<Extended>(cells);
    const Extended p = level;
    // Written as the Poisson limits are, so that f = 1 gives their bits.
    const Extended shape = X / f;
    YieldLimits y;
    // The gamma quantile needs a positive shape, so a zero count takes 0 here; the upper limit has
    // shape 1 then and stays above 0.
    y.lcl
        = X == 0 ? 0.0 : static_cast<double>(f * boost::math::gamma_p_inv(shape, (1 - p) / 2) / N);
    y.ucl = static_cast<double>(f * boost::math::gamma_p_inv(shape + 1, (1 + p) / 2) / N);
    return y;
}

// The dispersion acts on the yield's limits alone: the band keeps its own factor, from
// `coefficients` and `level`.
MerkleLimits micronucleiMerkleLimits(const CurveInUse &curve, double level, std::int64_t X,
                                     std::int64_t N, Extended f, int coefficients, bool refused,
                                     std::vector<std::string> &messages)
{
    const YieldLimits y = equivalentPoissonYieldLimits(X, N, f, level);
    return merkleLimitsOfYields(curve, level, y.lcl, y.ucl, coefficients, refused, messages);
}

MicronucleiResult evaluateMicronuclei(const MicronucleiInput &in)
{
    MicronucleiResult r;
    r.sample = sampleDispersion(in.distribution);
    const std::int64_t X = r.sample.aberrations, N = r.sample.cells;
    // The u-test's variance 2 (N - 1)(1 - 1/X) vanishes for one micronucleus: no u then.
    if (X < 2) {
        r.sample.u.reset();
        r.sample.poissonRejected = false;
    }
    // Must precede the division by N below; X = 0 passes and gives the yield 0.
    if (N <= 0)
        throw Error(kMnEmptyMessage);
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    if (N > kMost || X > kMost)
        throw Error("The distribution holds more than 2147483647 cells or micronuclei in all, "
                    "more than the program counts.");
    r.yield = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N));

    // The sample's dispersion: f = max(1, DI), and the yield's standard deviation with it.
    const bool overdispersed = r.sample.index && *r.sample.index > 1;
    // An index of 1.5 is used as it is, but 0.8 gives 1: under-dispersion never narrows the
    // limits.
    r.dispersionUsed = overdispersed ? *r.sample.index : 1.0;
    r.sigmaYield = overdispersed
        ? static_cast<double>(
            std::sqrt(static_cast<Extended>(*r.sample.variance) / static_cast<Extended>(N)))
        : static_cast<double>(std::sqrt(static_cast<Extended>(X)) / static_cast<Extended>(N));
    if (!r.sample.index)
        r.notes.push_back(kMnNoDispersionNote);
    else if (overdispersed)
        r.notes.push_back(kMnOverdispersedNote);
    if (r.sample.u && *r.sample.u < -kUTestLimit)
        r.notes.push_back(kMnUnderdispersedNote);

    // The curve of an acute exposure.
    UncertaintyInput curve = in.curve;
    curve.G = 1;
    r.curveC = curve.c;
    r.curveB = curve.b;
    r.curveA = curve.a;
    // Fills r.dose, which the delta method needs further down.
    r.belowCurve = readDose(curveWithoutCovariance(curve.c, curve.b, curve.a), r.yield, r.dose,
                            r.notes, r.messages);

    const CovarianceCheck checked = checkCovariance(curve);
    r.notes.insert(r.notes.end(), checked.notes.begin(), checked.notes.end());
    r.asGiven = curve.mode == OverdispersionMode::AsGiven;
    r.covariance = checked.covariance;
    r.covarianceScale = checked.scale;
    r.covarianceUsable = checked.usable();
    const bool refused = refusedBy(checked, r.messages);
    // Taken from r, so the curve's coefficients and the covariance must be stored there before.
    const CurveInUse inUse = r.curveInUse();

    const Extended f = r.dispersionUsed;
    // When refused, both levels still carry the yield's limits, but no dose limits.
    r.merkle83 = micronucleiMerkleLimits(inUse, kMerkleLevels[0], X, N, f, checked.coefficients,
                                         refused, r.messages);
    r.merkle95 = micronucleiMerkleLimits(inUse, kMerkleLevels[1], X, N, f, checked.coefficients,
                                         refused, r.messages);

    // The delta method with the sample's variance where it is over-dispersed: deltaLimits takes
    // a sample's variance where one is given.
    if (r.belowCurve) {
        r.notes.push_back(kUncDeltaBelowCurveMessage);
    } else if (r.covarianceUsable) {
        const std::optional<SampleDispersion> own
            = overdispersed ? std::optional<SampleDispersion>(r.sample) : std::nullopt;
        r.delta = deltaLimits(inUse, r.dose, r.yield, static_cast<Extended>(X),
                              static_cast<Extended>(N), own, r.messages);
    }
    return r;
}

} // namespace orbela
