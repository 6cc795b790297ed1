#include "assessment/partial_body_limits.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "tools/partial_body.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>

namespace orbela {

namespace {

Extended normalQuantile975()
{
    return boost::math::quantile(boost::math::normal_distribution<Extended>(), 0.975L);
}

double nonNegative(Extended x)
{
    return static_cast<double>(std::max<Extended>(x, 0));
}

double clippedToOne(Extended x)
{
    return static_cast<double>(std::clamp<Extended>(x, 0, 1));
}

// λ - 1 + e^-λ, by its series where its first terms would cancel.
Extended excessOfExp(Extended lambda)
{
    if (lambda > 0.5L)
        return lambda + std::expm1(-lambda);
    // Σ_{k >= 2} (-λ)^k / k!
    Extended term = lambda * lambda / 2, sum = 0;
    for (int k = 2; k < 64 && std::fabs(term) > 0; ++k) {
        sum += term;
        term *= -lambda / (k + 1);
    }
    return sum;
}

} // namespace

Extended dolphinLambda(std::int64_t X, std::int64_t M)
{
    if (M <= 0 || X <= M)
        throw Error("Dolphin's yield needs more aberrations than cells with an aberration.");
    // As λ / (1 - e^-λ) - 1 = (X - M) / M: the left side, (λ - 1 + e^-λ) / (1 - e^-λ), rises
    // from 0 at λ = 0 like λ / 2, and written so it keeps its digits there, so that a small λ
    // comes out to the last digit too. λ / (1 - e^-λ) lies between λ and λ + 1, so the root lies
    // in [r - 1, r] with r = X / M > 1.
    const Extended excess = static_cast<Extended>(X - M), m = static_cast<Extended>(M);
    auto h = [&](Extended lambda) {
        return m * (excessOfExp(lambda) / -std::expm1(-lambda)) - excess;
    };
    const Extended r = static_cast<Extended>(X) / m;
    Extended lo = r - 1, hi = r;
    Extended flo = h(lo), fhi = h(hi);
    // Rounding can lift h just above 0 at r - 1 when λ is tiny: widen until the signs differ.
    for (int i = 0; i < 64 && flo > 0; ++i)
        flo = h(lo /= 2);
    if (flo == 0)
        return lo;
    if (fhi == 0)
        return hi;
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(
        h, lo, hi, flo, fhi, boost::math::tools::eps_tolerance<Extended>(), iterations);
    return (root.first + root.second) / 2;
}

std::optional<DolphinFit> fitDolphin(const std::vector<std::int64_t> &distribution,
                                     std::string &refusal)
{
    std::int64_t N = 0, X = 0;
    for (std::size_t k = 0; k < distribution.size(); ++k) {
        if (distribution[k] < 0)
            throw Error("A number of cells must not be negative.");
        N += distribution[k];
        X += static_cast<std::int64_t>(k) * distribution[k];
    }
    const std::int64_t C0 = distribution.empty() ? 0 : distribution[0];
    const std::int64_t M = N - C0;
    if (X <= M) {
        refusal = kPbNeedsTwoMessage;
        return std::nullopt;
    }
    DolphinFit fit;
    const Extended lambda = dolphinLambda(X, M);
    const Extended n = static_cast<Extended>(N);
    const Extended f = static_cast<Extended>(X) / (lambda * n);
    fit.lambda = lambda;
    fit.f = f;
    if (!(f < 1)) {
        // Just above 1, four decimals would read 1.0000: then every digit, so it reads above.
        std::string shown = formatNumber(static_cast<double>(f), 4);
        if (f > 1 && readBackNumber(shown) <= 1)
            shown = formatGeneral(static_cast<double>(f));
        refusal = std::string(kPbNotPartialStart) + shown + kPbNotPartialEnd;
        return std::nullopt;
    }
    // The observed information with d = f + (1 - f) e^λ, written with e^-λ so that a large λ
    // neither overflows nor loses its digits: d e^-λ = f e^-λ + 1 - f.
    const Extended q = std::exp(-lambda);
    const Extended dq = f * q + (1 - f);
    const Extended i11 = n * f * ((f - 1) * q / dq + 1 / lambda);
    const Extended i12 = n * q / dq;
    const Extended i22 = n * (-std::expm1(-lambda)) / (f * dq);
    const Extended det = i11 * i22 - i12 * i12;
    if (!(i11 > 0) || !(i22 > 0) || !(det > 0) || !std::isfinite(det)) {
        refusal = kPbSingularMessage;
        return std::nullopt;
    }
    fit.varLambda = i22 / det;
    fit.varF = i11 / det;
    fit.covLambdaF = -i12 / det;
    return fit;
}

PartialBodyOutcome evaluatePartialBody(const std::vector<std::int64_t> &distribution,
                                       const CurveInUse &curve, double d0)
{
    if (!(d0 > 0) || !std::isfinite(d0))
        throw Error("The mean lethal dose D0 must be greater than 0.");
    PartialBodyOutcome out;
    const std::optional<DolphinFit> fit = fitDolphin(distribution, out.refusal);
    if (!fit)
        return out;
    const Extended z = normalQuantile975();
    PartialBodyLimits p;
    const Extended sdLambda = std::sqrt(fit->varLambda);
    p.lambda = static_cast<double>(fit->lambda);
    p.lambdaSd = static_cast<double>(sdLambda);
    p.lambdaLcl = nonNegative(fit->lambda - z * sdLambda);
    p.lambdaUcl = nonNegative(fit->lambda + z * sdLambda);
    p.f = static_cast<double>(fit->f);
    p.fSd = static_cast<double>(std::sqrt(fit->varF));
    p.covLambdaF = static_cast<double>(fit->covLambdaF);

    // The dose of λ as the main window's Count gives one of a yield.
    const std::optional<double> dose = doseOfYield(curve, p.lambda).root;
    if (!dose || !(*dose > 0) || !std::isfinite(*dose)) {
        p.messages.push_back(kPbNoDoseMessage);
        out.limits = p;
        return out;
    }
    p.dose = dose;
    // The fraction of the body, with the survival e^(-D/D0) of irradiated cells:
    // F = f / (f + (1 - f) e^(-D/D0)), written so that a large D/D0 gives 1, not inf/inf.
    const Extended D = *dose, f = fit->f, s = std::exp(-D / d0);
    const Extended denominator = f + (1 - f) * s;
    const Extended F = f / denominator;
    p.fraction = static_cast<double>(F);

    const std::optional<DoseGradient> g
        = doseGradient(curve.c, curve.b, curve.A, curve.G, p.lambda);
    Extended varD = -1;
    if (g && curve.covarianceUsable)
        varD = curveDoseVariance(curve.covariance, *g) + (*g)[3] * (*g)[3] * fit->varLambda;
    if (!(varD >= 0) || !std::isfinite(varD)) {
        p.messages.push_back(kPbNoDoseLimitsMessage);
        out.limits = p;
        return out;
    }
    const Extended sdD = std::sqrt(varD);
    p.doseSd = static_cast<double>(sdD);
    p.doseLcl = nonNegative(D - z * sdD);
    p.doseUcl = nonNegative(D + z * sdD);
    // dF/dD = F (1 - F) / D0 and dF/df = e^(D/D0) / (1 - f + f e^(D/D0))^2, the latter as
    // e^(-D/D0) / (f + (1 - f) e^(-D/D0))^2. D depends on λ, so F's λ and f terms covary.
    const Extended dFdD = F * (1 - F) / d0;
    const Extended dFdf = s / (denominator * denominator);
    const Extended varF = dFdD * dFdD * varD + 2 * dFdD * dFdf * (*g)[3] * fit->covLambdaF
        + dFdf * dFdf * fit->varF;
    const Extended sdF = std::sqrt(std::max<Extended>(varF, 0));
    p.fractionSd = static_cast<double>(sdF);
    p.fractionLcl = clippedToOne(F - z * sdF);
    p.fractionUcl = clippedToOne(F + z * sdF);
    out.limits = p;
    return out;
}

std::string partialBodyVerdict(const std::optional<double> &u)
{
    if (!u)
        return "The u-test needs more than one cell and an aberration: it supports neither "
               "estimate.";
    // The threshold in the same decimal mark as u.
    const std::string shown = formatNumber(*u, 4), threshold = formatNumber(kUTestLimit, 2);
    if (*u > kUTestLimit)
        return "The u-test finds the distribution over-dispersed (u = " + shown + ", above "
            + threshold
            + "), as a partial-body exposure makes it: it supports the partial-body "
              "estimate.";
    if (*u < -kUTestLimit)
        return "The u-test finds the distribution under-dispersed (u = " + shown + ", below -"
            + threshold
            + "), which a partial-body exposure does not explain: it supports "
              "neither estimate; please, check the scoring.";
    return "The u-test finds the distribution Poisson-like (u = " + shown + ", within " + threshold
        + " of 0): it supports the whole-body estimate.";
}

} // namespace orbela
