#include "assessment/curve_uncertainty.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <cmath>

namespace orbela {

namespace {

// A variance smaller than the square of half the last digit the report shows is rounding: a
// coefficient pinned at zero by the fit.
constexpr Extended kRoundingVariance = 0.5e-9L * 0.5e-9L;

// Whether the curve c + b D + A D^2 lies above y at every dose D >= 0.
bool yieldBelowCurve(double y, double c, double b, double A)
{
    if (A < 0)
        return false; // it falls below every yield
    const Extended lowest
        = A > 0 && b < 0 ? -static_cast<Extended>(b) / (2 * static_cast<Extended>(A)) : Extended(0);
    if (A == 0 && b < 0)
        return false;
    const Extended atLowest = static_cast<Extended>(c) + b * lowest + A * lowest * lowest;
    return atLowest > y;
}

} // namespace

CovarianceCheck checkCovariance(const UncertaintyInput &in)
{
    CovarianceCheck checked;
    // Rounding-sized variances are 0 with their covariances, then the scale.
    CurveCovariance v = in.covariance;
    const char *names[] = {"c", "b", "a"};
    Extended *variances[] = {&v.varC, &v.varB, &v.varA};
    bool anyVariance = false;
    for (int i = 0; i < 3; ++i)
        anyVariance = anyVariance || *variances[i] != 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(*variances[i]) < kRoundingVariance) {
            *variances[i] = 0;
            if (i == 0)
                v.covCB = v.covCA = 0;
            if (i == 1)
                v.covCB = v.covBA = 0;
            if (i == 2)
                v.covCA = v.covBA = 0;
            if (anyVariance)
                checked.notes.push_back(std::string("The variance of ") + names[i]
                                        + " is 0: its uncertainty is not known from the fit.");
        } else {
            ++checked.coefficients;
        }
    }
    if (!in.dispersion && in.mode != OverdispersionMode::Poisson)
        checked.notes.push_back(kUncNoDispersionNote);
    if (in.dispersion) {
        if (in.mode == OverdispersionMode::QuasiPoisson
            || (in.mode == OverdispersionMode::Automatic && *in.dispersion > 1))
            checked.scale = *in.dispersion;
    }
    const Extended k = checked.scale;
    for (Extended *e : {&v.varC, &v.covCB, &v.covCA, &v.varB, &v.covBA, &v.varA})
        *e *= k;
    checked.covariance = v;
    checked.allZero
        = v.varC == 0 && v.covCB == 0 && v.covCA == 0 && v.varB == 0 && v.covBA == 0 && v.varA == 0;
    checked.negative = !checked.allZero && varianceGoesNegative(v, in.G);
    return checked;
}

UncertaintyResult evaluateUncertainty(const UncertaintyInput &in)
{
    return evaluateUncertainty(in, checkCovariance(in), MerkleLevels::Both);
}

UncertaintyResult evaluateUncertainty(const UncertaintyInput &in, const CovarianceCheck &checked,
                                      MerkleLevels levels)
{
    UncertaintyResult r;
    r.g = in.G;
    r.curveC = in.c;
    r.curveB = in.b;

    // The observation, from the distribution when there is one.
    std::int64_t X = in.aberrations, N = in.cells;
    if (!in.distribution.empty()) {
        r.sample = sampleDispersion(in.distribution);
        X = r.sample->aberrations;
        N = r.sample->cells;
        if (r.sample->poissonRejected)
            r.notes.push_back(kUncPoissonRejectedNote);
    }
    if (N <= 0)
        throw Error("The number of cells scored must be greater than 0.");
    if (X < 0)
        throw Error("The number of aberrations must not be negative.");
    r.yield = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N));

    // The curve: a G as the G-function's corrected curve gives it to the dose.
    r.curveA = in.G == 1
        ? in.a
        : static_cast<double>(toReal(formatGeneral(static_cast<Extended>(in.a) * in.G)));
    r.dose = curveDose(r.yield, in.c, in.b, r.curveA);
    // Below the curve at every dose the yield points to no dose at all: 0 Gy, its limits from
    // Merkle's set alone.
    r.belowCurve = !r.dose && yieldBelowCurve(r.yield, in.c, in.b, r.curveA);
    if (r.belowCurve) {
        r.dose = 0.0;
        r.notes.push_back(kUncBelowCurveNote);
    } else if (!r.dose) {
        r.messages.push_back(kUncNoDoseMessage);
    }

    r.notes.insert(r.notes.end(), checked.notes.begin(), checked.notes.end());
    r.dispersion = in.dispersion;
    r.covarianceScale = checked.scale;
    r.covariance = checked.covariance;
    r.covarianceUsable = !checked.negative;
    if (checked.allZero)
        r.messages.push_back(kUncNoCovarianceMessage);
    else if (checked.negative)
        r.messages.push_back(kUncNotPositiveMessage);
    const bool refused = checked.allZero || checked.negative;
    const CurveInUse curve = r.curveInUse();
    r.merkle83
        = merkleLimits(curve, kMerkleLevels[0], X, N, checked.coefficients, refused, r.messages);
    if (levels == MerkleLevels::Both)
        r.merkle95 = merkleLimits(curve, kMerkleLevels[1], X, N, checked.coefficients, refused,
                                  r.messages);
    if (r.belowCurve)
        r.messages.push_back(kUncDeltaBelowCurveMessage);
    else if (!checked.negative)
        r.delta = deltaLimits(curve, r.dose, r.yield, static_cast<Extended>(X),
                              static_cast<Extended>(N), r.sample, r.messages);
    if (!in.distribution.empty())
        r.partialBody = evaluatePartialBody(in.distribution, curve, in.meanLethalDose);
    return r;
}

} // namespace orbela
