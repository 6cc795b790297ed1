/*
 * Computes the gamma, neutron and total doses that one sample of scored cells implies, with sigma
 * and 95 % limits. Control runs straight through evaluateMixedField: the input is checked, the
 * yield and its variance are taken from the sample, the neutron curve is freed of its calibration
 * photons, and one quadratic is solved for a single dose. The other doses are multiples of that
 * dose, so one gradient over the inputs, rescaled, gives all three uncertainties. A yield at or
 * below the background returns early with zero doses and no limits; bad input or an unsolvable
 * curve throws Error.
 */
#include "assessment/mixed_field.h"

#include "assessment/curve_uncertainty.h"
#include "assessment/sample_dispersion.h"
#include "common/errors.h"
#include "common/extended.h"
#include "common/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orbela {

namespace {

// The inputs of the delta method, in this order: the gamma curve's c, b, a, the neutron curve's
// c, b, a, the yield and the ratio.
constexpr std::size_t kInputs = 8;
using Gradient = std::array<Extended, kInputs>;

// Gives the variance contribution of one curve, g'Vg for the gradient (gc, gb, ga). Each
// covariance stands once in CurveCovariance but twice in the symmetric matrix, hence the factors
// of 2.
Extended quadraticForm(const CurveCovariance &v, Extended gc, Extended gb, Extended ga)
{
    return gc * gc * v.varC + gb * gb * v.varB + ga * ga * v.varA + 2 * gc * gb * v.covCB
        + 2 * gc * ga * v.covCA + 2 * gb * ga * v.covBA;
}

void checkFinite(double value, const char *what)
{
    if (!std::isfinite(value))
        throw Error(std::string(what) + " is not a number.");
}

// Finiteness is tested first, so that the sign and eigenvalue tests below work on real numbers.
// Variances can all be positive and still fail the last test: variances of 1 and 1 with a
// covariance of 2 have an eigenvalue of -1.
void checkCurve(const MixedFieldCurve &curve, const char *name)
{
    for (double v : {curve.c, curve.b, curve.a})
        checkFinite(v, name);
    const CurveCovariance &c = curve.covariance;
    for (Extended v : {c.varC, c.covCB, c.covCA, c.varB, c.covBA, c.varA})
        checkFinite(static_cast<double>(v), name);
    if (c.varC < 0 || c.varB < 0 || c.varA < 0)
        throw Error(std::string("A variance of the ") + name + " is below 0.");
    // The same test of a covariance as the dose-uncertainty window's, by its eigenvalues.
    UncertaintyInput asTyped;
    asTyped.covariance = c;
    asTyped.mode = OverdispersionMode::Poisson;
    const CovarianceCheck checked = checkCovariance(asTyped);
    if (checked.notCovariance)
        throw Error("The " + std::string(name) + "'s covariance is not a covariance: its smallest "
                    + "eigenvalue, " + formatGeneral(checked.smallestEigenvalue)
                    + ", is below 0. Please, check the covariance.");
}

} // namespace

MixedFieldResult evaluateMixedField(const MixedFieldInput &in)
{
    checkCurve(in.gamma, "gamma curve");
    checkCurve(in.neutron, "neutron curve");
    const double p = in.photonFraction;
    // Written as a negated range so that a NaN is refused too. p = 1 must stay out because q = 1 -
    // p is a divisor below.
    if (!(p >= 0 && p < 1))
        throw Error("The photon fraction of the neutron calibration's dose must be at least 0 and "
                    "below 1.");
    // Equal has_value() results mean both or neither were given, so this one comparison refuses
    // both cases.
    if (in.ratio.has_value() == in.neutronFraction.has_value())
        throw Error("Give either the ratio of the neutron to the gamma dose or the neutron "
                    "fraction of the dose.");
    if (in.ratio && !(*in.ratio >= 0 && std::isfinite(*in.ratio)))
        throw Error("The ratio of the neutron to the gamma dose must not be below 0.");
    if (in.neutronFraction && !(*in.neutronFraction >= 0 && *in.neutronFraction <= 1))
        throw Error("The neutron fraction of the dose must lie between 0 and 1.");
    if (!(in.ratioSd >= 0 && std::isfinite(in.ratioSd)))
        throw Error("The ratio's standard uncertainty must not be below 0.");
    if (in.ratioSd > 0 && !in.ratio)
        throw Error("The ratio's standard uncertainty goes with a typed ratio.");

    const SampleDispersion s = sampleDispersion(in.distribution);
    // N divides the yield and its variance below, so an empty sample has to stop here.
    if (s.cells == 0)
        throw Error("The sample holds no cells.");
    MixedFieldResult r;
    r.cells = s.cells;
    r.aberrations = s.aberrations;
    r.variance = s.variance;
    r.dispersionIndex = s.index;
    const Extended N = static_cast<Extended>(s.cells), X = static_cast<Extended>(s.aberrations);
    const Extended Y = X / N;
    r.yield = static_cast<double>(Y);
    const bool overdispersed = s.index && *s.index > 1;
    // A Poisson count has variance X, so the yield has X/N^2: 100 dicentrics in 500 cells give Y =
    // 0.2, a variance of 0.0004 and a sigma of 0.02. The overdispersed branch needs s.variance to
    // be present whenever s.index is.
    const Extended varY = overdispersed ? static_cast<Extended>(*s.variance) / N : X / (N * N);
    r.sigmaYield = static_cast<double>(std::sqrt(varY));

    // The neutron curve cleaned of the photons of its calibration.
    const Extended q = 1 - Extended(p);
    // The linear term is mixed by p and 1 - p, the quadratic by their squares. With p = 0.1, a
    // gamma b of 0.02 and a neutron b of 0.8, bn = (0.8 - 0.002) / 0.9, about 0.887.
    const Extended bn = (Extended(in.neutron.b) - p * Extended(in.gamma.b)) / q;
    const Extended anRaw
        = (Extended(in.neutron.a) - Extended(p) * p * Extended(in.gamma.a)) / (q * q);
    r.neutronQuadraticClamped = anRaw < 0;
    const Extended an = std::max<Extended>(anRaw, 0);
    r.neutronBClean = static_cast<double>(bn);
    r.neutronAClean = static_cast<double>(an);
    // Their derivatives along the coefficients they come from; a clamped a carries no variance.
    const Extended dBnDbg = -Extended(p) / q, dBnDbn = 1 / q;
    const Extended dAnDag = r.neutronQuadraticClamped ? 0 : -Extended(p) * p / (q * q);
    const Extended dAnDan = r.neutronQuadraticClamped ? 0 : 1 / (q * q);

    // A fraction of exactly 1 has no finite ratio, so it is kept apart and the equation is solved
    // for the neutron dose instead. Any other fraction becomes a ratio: 0.75 gives rho = 3.
    const bool pureNeutron = in.neutronFraction && *in.neutronFraction == 1;
    Extended rho = 0;
    if (in.ratio)
        rho = *in.ratio;
    else if (!pureNeutron)
        rho = Extended(*in.neutronFraction) / (1 - Extended(*in.neutronFraction));
    if (!pureNeutron)
        r.ratio = static_cast<double>(rho);
    r.neutronFraction = pureNeutron ? 1.0 : static_cast<double>(rho / (1 + rho));

    r.notes.push_back(kMixedBackgroundNote);
    if (r.neutronQuadraticClamped)
        r.notes.push_back(kMixedClampNote);
    if (overdispersed)
        r.notes.push_back(kMixedOverdispersedNote);

    const Extended C = in.gamma.c;
    const Extended excess = Y - C;
    if (excess <= 0) {
        r.belowBackground = true;
        r.notes.push_back(kMixedBelowBackgroundNote);
        return r;
    }
    // Y = C + B D + A D^2 for D the gamma dose (the neutron dose in a pure neutron field).
    const Extended B = pureNeutron ? bn : Extended(in.gamma.b) + rho * bn;
    const Extended A = pureNeutron ? an : Extended(in.gamma.a) + rho * rho * an;
    const Extended discriminant = B * B + 4 * A * excess;
    // A negative discriminant is turned into a denominator of 0, so the one test below refuses it
    // along with a B too negative to give a positive root.
    const Extended denominator = discriminant >= 0 ? B + std::sqrt(discriminant) : 0;
    if (!(denominator > 0))
        throw Error("The curves give no dose for this yield in this field.");
    // The root nearest 0, in the form without cancellation.
    const Extended D = 2 * excess / denominator;
    const Extended slope = B + 2 * A * D;
    if (!(slope > 0) || !std::isfinite(D))
        throw Error("The curves give no dose for this yield in this field.");

    // The derivatives of the equation C + B D + A D^2 - Y = 0 along each input, then of D.
    Gradient f {};
    // The background comes from the gamma curve in both branches, so its c carries the 1 and entry
    // 3, the neutron curve's c, stays 0.
    f[0] = 1;
    if (pureNeutron) {
        f[1] = D * dBnDbg;
        f[2] = D * D * dAnDag;
        f[4] = D * dBnDbn;
        f[5] = D * D * dAnDan;
    } else {
        // The gamma coefficients act twice, directly and through the cleaned neutron curve. Both
        // effects are added here, before squaring, so that their correlation is kept.
        f[1] = D * (1 + rho * dBnDbg);
        f[2] = D * D * (1 + rho * rho * dAnDag);
        f[4] = rho * D * dBnDbn;
        f[5] = rho * rho * D * D * dAnDan;
        f[7] = bn * D + 2 * rho * an * D * D;
    }
    f[6] = -1;
    Gradient gD;
    // Implicit differentiation: the slope is the equation's derivative along D, tested above to be
    // positive.
    for (std::size_t i = 0; i < kInputs; ++i)
        gD[i] = -f[i] / slope;

    auto variance = [&](const Gradient &g) {
        return quadraticForm(in.gamma.covariance, g[0], g[1], g[2])
            + quadraticForm(in.neutron.covariance, g[3], g[4], g[5]) + g[6] * g[6] * varY
            + g[7] * g[7] * Extended(in.ratioSd) * in.ratioSd;
    };
    auto dose = [&](Extended value, const Gradient &g) {
        const Extended v = variance(g);
        if (!(v >= 0) || !std::isfinite(v))
            throw Error("The covariances of the curves give a negative variance of the dose. "
                        "Please, check them.");
        const Extended sigma = std::sqrt(v);
        MixedFieldDose d;
        d.dose = static_cast<double>(value);
        d.sigma = static_cast<double>(sigma);
        // The lower limit stops at 0 while the upper is left alone: a dose of 1 with sigma 0.6
        // gives limits of 0 and about 2.176.
        d.lcl = static_cast<double>(std::max<Extended>(value - Extended(kMixedZ) * sigma, 0));
        d.ucl = static_cast<double>(value + Extended(kMixedZ) * sigma);
        return d;
    };
    if (pureNeutron) {
        r.gamma = {0, 0.0, 0.0, 0.0};
        r.neutron = dose(D, gD);
        r.total = r.neutron;
        return r;
    }
    Gradient gN, gT;
    for (std::size_t i = 0; i < kInputs; ++i) {
        gN[i] = rho * gD[i];
        gT[i] = (1 + rho) * gD[i];
    }
    // Product rule: rho multiplies D as well as shaping it, so the neutron and total doses gain D
    // along the ratio. The total needs its own gradient because the two doses are correlated and
    // their variances do not simply add.
    gN[7] += D;
    gT[7] += D;
    r.gamma = dose(D, gD);
    r.neutron = dose(rho * D, gN);
    r.total = dose((1 + rho) * D, gT);
    return r;
}

} // namespace orbela
