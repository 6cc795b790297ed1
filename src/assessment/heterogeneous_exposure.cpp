#include "assessment/heterogeneous_exposure.h"

#include "assessment/partial_body_limits.h"
#include "common/errors.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orbela {

namespace {

constexpr Extended kMinusInfinity = -std::numeric_limits<Extended>::infinity();
constexpr std::int64_t kMostCounted = 2147483647;
constexpr int kOmega = 0, kLambda1 = 1, kLambda2 = 2;
constexpr int kEmIterations = 5000;
constexpr Extended kEmTolerance = 1e-11L;
constexpr Extended kNewtonTolerance = 1e-12L; // relative, on the parameters

using Point = std::array<Extended, 3>; // ω, λ1, λ2

Point pointOf(const MixtureParameters &p)
{
    return {p.omega, p.lambda1, p.lambda2};
}

Extended logSumExp(Extended a, Extended b)
{
    const Extended hi = std::max(a, b), lo = std::min(a, b);
    if (hi == kMinusInfinity)
        return kMinusInfinity;
    return hi + std::log1p(std::exp(lo - hi));
}

// The distribution and what every evaluation of its likelihood uses.
struct Sample
{
    std::vector<Extended> n, lnFactorial;
    Extended N = 0, X = 0, mean = 0;

    Extended logPoisson(std::size_t k, Extended lambda) const
    {
        if (lambda == 0)
            return k == 0 ? 0 : kMinusInfinity;
        return -lambda + static_cast<Extended>(k) * std::log(lambda) - lnFactorial[k];
    }

    Extended logLikelihood(const Point &x) const
    {
        const Extended lnOmega = x[kOmega] > 0 ? std::log(x[kOmega]) : kMinusInfinity;
        const Extended lnRest = x[kOmega] < 1 ? std::log1p(-x[kOmega]) : kMinusInfinity;
        Extended sum = 0;
        for (std::size_t k = 0; k < n.size(); ++k) {
            if (n[k] == 0)
                continue;
            const Extended a
                = lnOmega == kMinusInfinity ? kMinusInfinity : lnOmega + logPoisson(k, x[kLambda1]);
            const Extended b
                = lnRest == kMinusInfinity ? kMinusInfinity : lnRest + logPoisson(k, x[kLambda2]);
            const Extended lnP = logSumExp(a, b);
            if (lnP == kMinusInfinity)
                return kMinusInfinity;
            sum += n[k] * lnP;
        }
        return sum;
    }

    // The log-likelihood of one Poisson distribution of mean λ.
    Extended poissonLogLikelihood(Extended lambda) const
    {
        return logLikelihood({1, lambda, lambda});
    }
};

// The score and the observed Hessian at an inner point (0 < ω < 1, λ1, λ2 > 0).
struct Derivatives
{
    std::array<Extended, 3> g {};
    std::array<std::array<Extended, 3>, 3> H {};
};

Derivatives derivativesAt(const Sample &s, const Point &x)
{
    const Extended w = x[kOmega], l1 = x[kLambda1], l2 = x[kLambda2];
    const Extended lnOmega = std::log(w), lnRest = std::log1p(-w);
    Derivatives d;
    for (std::size_t k = 0; k < s.n.size(); ++k) {
        const Extended n = s.n[k];
        if (n == 0)
            continue;
        const Extended kk = static_cast<Extended>(k);
        const Extended p1 = s.logPoisson(k, l1), p2 = s.logPoisson(k, l2);
        const Extended lnP = logSumExp(lnOmega + p1, lnRest + p2);
        const Extended r1 = std::exp(p1 - lnP), r2 = std::exp(p2 - lnP); // p1 / P, p2 / P
        const Extended tau = w * r1;
        const Extended u1 = kk / l1 - 1, u2 = kk / l2 - 1;
        const Extended a = r1 - r2, b = tau * u1, c = (1 - tau) * u2;
        d.g[0] += n * a;
        d.g[1] += n * b;
        d.g[2] += n * c;
        d.H[0][0] -= n * a * a;
        d.H[0][1] += n * (r1 * u1 - a * b);
        d.H[0][2] += n * (-r2 * u2 - a * c);
        d.H[1][1] += n * (tau * (u1 * u1 - kk / (l1 * l1)) - b * b);
        d.H[1][2] -= n * b * c;
        d.H[2][2] += n * ((1 - tau) * (u2 * u2 - kk / (l2 * l2)) - c * c);
    }
    d.H[1][0] = d.H[0][1];
    d.H[2][0] = d.H[0][2];
    d.H[2][1] = d.H[1][2];
    return d;
}

bool strictlyInside(const Point &x)
{
    return x[kOmega] > 0 && x[kOmega] < 1 && x[kLambda2] > 0 && x[kLambda1] > x[kLambda2]
        && std::isfinite(x[kLambda1]);
}

// One step of EM with the parameter `fixed` (or none, -1) held, the M-step kept within
// λ1 >= λ2 >= 0 (its Q is concave in each λ, so the bound is the constrained maximum).
Point emStep(const Sample &s, const Point &x, int fixed)
{
    const Extended lnOmega = std::log(x[kOmega]), lnRest = std::log1p(-x[kOmega]);
    Extended S0 = 0, S1 = 0;
    for (std::size_t k = 0; k < s.n.size(); ++k) {
        if (s.n[k] == 0)
            continue;
        const Extended a = lnOmega + s.logPoisson(k, x[kLambda1]);
        const Extended b = lnRest + s.logPoisson(k, x[kLambda2]);
        const Extended tau = std::exp(a - logSumExp(a, b));
        S0 += s.n[k] * tau;
        S1 += s.n[k] * tau * static_cast<Extended>(k);
    }
    Point y = x;
    if (fixed != kOmega)
        y[kOmega] = S0 / s.N;
    if (fixed != kLambda1 && S0 > 0)
        y[kLambda1] = S1 / S0;
    if (fixed != kLambda2 && s.N - S0 > 0)
        y[kLambda2] = std::max<Extended>((s.X - S1) / (s.N - S0), 0);
    if (y[kLambda1] < y[kLambda2]) {
        if (fixed == kLambda1)
            y[kLambda2] = y[kLambda1];
        else if (fixed == kLambda2)
            y[kLambda1] = y[kLambda2];
        else
            y[kLambda1] = y[kLambda2] = s.mean;
    }
    return y;
}

// Solves H d = -g over the free parameters; false where the system is singular.
bool newtonStep(const Derivatives &d, int fixed, Point &step)
{
    int free[3], m = 0;
    for (int i = 0; i < 3; ++i)
        if (i != fixed)
            free[m++] = i;
    Extended A[3][4];
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            A[r][c] = d.H[free[r]][free[c]];
        A[r][m] = -d.g[free[r]];
    }
    for (int c = 0; c < m; ++c) {
        int pivot = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        if (!(std::fabs(A[pivot][c]) > 0))
            return false;
        for (int j = 0; j <= m; ++j)
            std::swap(A[c][j], A[pivot][j]);
        for (int r = 0; r < m; ++r) {
            if (r == c)
                continue;
            const Extended factor = A[r][c] / A[c][c];
            for (int j = c; j <= m; ++j)
                A[r][j] -= factor * A[c][j];
        }
    }
    step = {0, 0, 0};
    for (int r = 0; r < m; ++r)
        step[static_cast<std::size_t>(free[r])] = A[r][m] / A[r][r];
    return std::isfinite(step[0]) && std::isfinite(step[1]) && std::isfinite(step[2]);
}

bool negativeDefinite(const Derivatives &d, int fixed)
{
    // Sylvester's criterion on -H over the free parameters.
    int free[3], m = 0;
    for (int i = 0; i < 3; ++i)
        if (i != fixed)
            free[m++] = i;
    auto h = [&](int r, int c) { return -d.H[free[r]][free[c]]; };
    if (!(h(0, 0) > 0))
        return false;
    if (m >= 2 && !(h(0, 0) * h(1, 1) - h(0, 1) * h(1, 0) > 0))
        return false;
    if (m == 3) {
        const Extended det = h(0, 0) * (h(1, 1) * h(2, 2) - h(1, 2) * h(2, 1))
            - h(0, 1) * (h(1, 0) * h(2, 2) - h(1, 2) * h(2, 0))
            + h(0, 2) * (h(1, 0) * h(2, 1) - h(1, 1) * h(2, 0));
        if (!(det > 0))
            return false;
    }
    return true;
}

struct Candidate
{
    Point x {1, 0, 0};
    Extended logLikelihood = kMinusInfinity;
    bool stationary = false; // an inner maximum: Newton converged there
};

// EM from `start` (strictly inside), then Newton on the score of the free parameters.
Candidate climb(const Sample &s, Point x, int fixed)
{
    for (int i = 0; i < kEmIterations; ++i) {
        const Point y = emStep(s, x, fixed);
        Extended change = 0;
        for (int j = 0; j < 3; ++j)
            change = std::max(change, std::fabs(y[j] - x[j]) / std::max<Extended>(y[j], 1e-300L));
        x = y;
        if (!strictlyInside(x) || change < kEmTolerance)
            break;
    }
    Candidate best {x, s.logLikelihood(x), false};
    if (!strictlyInside(x))
        return best;
    Extended lastChange = 1;
    for (int i = 0; i < 100; ++i) {
        const Derivatives d = derivativesAt(s, x);
        Point step;
        if (!newtonStep(d, fixed, step))
            break;
        Point y;
        for (int j = 0; j < 3; ++j)
            y[j] = x[j] + step[j];
        if (!strictlyInside(y))
            break;
        Extended change = 0;
        for (int j = 0; j < 3; ++j)
            change = std::max(change, std::fabs(step[j]) / std::fabs(y[j]));
        x = y;
        lastChange = change;
        if (change < 1e-17L)
            break;
    }
    const Extended ll = s.logLikelihood(x);
    if (lastChange < kNewtonTolerance && ll >= best.logLikelihood - 1e-9L * std::fabs(ll)
        && negativeDefinite(derivativesAt(s, x), fixed))
        return {x, ll, true};
    return best.logLikelihood >= ll ? best : Candidate {x, ll, false};
}

// Dolphin's fit (λ2 = 0) where it lies inside (f < 1), else the whole body's.
Candidate dolphinCandidate(const Sample &s, const std::vector<std::int64_t> &distribution)
{
    std::string refusal;
    std::int64_t N = 0, X = 0;
    for (std::size_t k = 0; k < distribution.size(); ++k) {
        N += distribution[k];
        X += static_cast<std::int64_t>(k) * distribution[k];
    }
    const std::int64_t M = N - distribution[0];
    if (X > M) {
        const Extended lambda = dolphinLambda(X, M);
        const Extended f = static_cast<Extended>(X) / (lambda * static_cast<Extended>(N));
        if (f < 1) {
            const Point x {f, lambda, 0};
            return {x, s.logLikelihood(x), false};
        }
    }
    const Point x {1, s.mean, s.mean};
    return {x, s.poissonLogLikelihood(s.mean), false};
}

// A start strictly inside for a climb with parameter `fixed` held at x[fixed].
Point insideStart(const Sample &s, Point x, int fixed)
{
    if (fixed != kOmega && !(x[kOmega] > 0.02L && x[kOmega] < 0.98L))
        x[kOmega] = 0.5L;
    if (fixed == kLambda1) {
        if (!(x[kLambda2] > 0 && x[kLambda2] < x[kLambda1]))
            x[kLambda2] = x[kLambda1] / 4;
    } else if (fixed == kLambda2) {
        if (!(x[kLambda1] > x[kLambda2] * 1.0001L))
            x[kLambda1] = std::max(x[kLambda2] * 1.5L, x[kLambda2] + s.mean);
    } else {
        if (!(x[kLambda2] > 0))
            x[kLambda2] = s.mean / 10;
        if (!(x[kLambda1] > x[kLambda2] * 1.0001L))
            x[kLambda1] = x[kLambda2] * 2 + s.mean;
    }
    return x;
}

class Fitter
{
public:
    Fitter(const Sample &s, const std::vector<std::int64_t> &distribution)
        : m_s(s)
        , m_dolphin(dolphinCandidate(s, distribution))
        , m_poisson(s.poissonLogLikelihood(s.mean))
    { }

    const Candidate &dolphin() const { return m_dolphin; }
    Extended poisson() const { return m_poisson; }

    // The maximum over the whole parameter space.
    Candidate maximum()
    {
        Candidate best = m_dolphin;
        const Extended m = m_s.mean;
        const Extended omegas[] = {0.05L, 0.2L, 0.5L, 0.8L, 0.95L};
        const Extended splits[] = {0.05L, 0.3L, 0.7L};
        for (const Extended w : omegas)
            for (const Extended split : splits) {
                const Extended l2 = split * m, l1 = (m - (1 - w) * l2) / w;
                Candidate c = climb(m_s, {w, l1, l2}, -1);
                if (c.stationary && c.logLikelihood > best.logLikelihood)
                    best = c;
            }
        m_mle = best;
        for (Point &w : m_warm)
            w = best.x;
        return best;
    }

    // The profile log-likelihood with parameter i held at v: the best of the climbs inside and
    // the maxima on the faces of the constrained space.
    Extended profile(int i, Extended v)
    {
        const Sample &s = m_s;
        Extended best = kMinusInfinity;
        Point arg {};
        auto consider = [&](const Point &x, Extended ll) {
            if (ll > best) {
                best = ll;
                arg = x;
            }
        };
        if (i == kOmega) {
            if (v <= 0 || v >= 1)
                return m_poisson;
            consider({v, s.mean, s.mean}, m_poisson); // λ1 = λ2
            consider(omegaFaceLambda2Zero(v), s.logLikelihood(omegaFaceLambda2Zero(v)));
        } else if (i == kLambda1) {
            consider({1, v, v}, s.poissonLogLikelihood(v)); // ω = 1 or λ2 = λ1
            const Extended l0 = std::min(s.mean, v);
            consider({0, v, l0}, s.poissonLogLikelihood(l0)); // ω = 0
            // λ2 = 0: the best ω has a closed form.
            const Extended n0 = s.n[0];
            const Extended w = std::min<Extended>((s.N - n0) / (s.N * -std::expm1(-v)), 1);
            consider({w, v, 0}, s.logLikelihood({w, v, 0}));
        } else {
            if (v <= 0)
                return m_dolphin.logLikelihood;
            consider({0, v, v}, s.poissonLogLikelihood(v)); // ω = 0 or λ1 = λ2
            const Extended l1 = std::max(s.mean, v);
            consider({1, l1, v}, s.poissonLogLikelihood(l1)); // ω = 1
        }
        Point start = m_warm[static_cast<std::size_t>(i)];
        start[static_cast<std::size_t>(i)] = v;
        Point fromMle = m_mle.x;
        fromMle[static_cast<std::size_t>(i)] = v;
        for (const Point &x : {start, fromMle}) {
            const Candidate c = climb(s, insideStart(s, x, i), i);
            if (c.logLikelihood > best && strictlyInside(c.x)) {
                consider(c.x, c.logLikelihood);
                m_warm[static_cast<std::size_t>(i)] = c.x;
            }
        }
        return best;
    }

private:
    // ω held, λ2 = 0: the best λ1 solves -n0 ω e^-λ / (ω e^-λ + 1 - ω) - (N - n0) + X / λ = 0,
    // positive as λ -> 0 and negative at X / (N - n0).
    Point omegaFaceLambda2Zero(Extended w) const
    {
        const Sample &s = m_s;
        const Extended n0 = s.n[0], rest = s.N - n0;
        auto score = [&](Extended l) {
            const Extended e = w * std::exp(-l);
            return -n0 * e / (e + 1 - w) - rest + s.X / l;
        };
        Extended hi = s.X / rest, lo = hi / 2;
        for (int k = 0; k < 200 && score(lo) <= 0; ++k)
            lo /= 2;
        std::uintmax_t iterations = 200;
        const auto root = boost::math::tools::toms748_solve(
            score, lo, hi, boost::math::tools::eps_tolerance<Extended>(), iterations);
        return {w, (root.first + root.second) / 2, 0};
    }

    const Sample &m_s;
    Candidate m_dolphin;
    Extended m_poisson;
    Candidate m_mle;
    std::array<Point, 3> m_warm {};
};

// The limit of parameter i on one side (+1 up, -1 down) of its estimate: where the profile's
// deviance reaches χ²₁(0.95), or the parameter's bound where it stays within.
std::optional<double> profileLimit(Fitter &fitter, const Candidate &mle, int i, int side)
{
    const Extended est = mle.x[static_cast<std::size_t>(i)];
    const Extended lower = 0;
    const Extended upper = i == kOmega ? 1 : std::numeric_limits<Extended>::infinity();
    const Extended bound = side > 0 ? upper : lower;
    if (est == bound)
        return static_cast<double>(bound);
    auto excess = [&](Extended v) {
        return 2 * (mle.logLikelihood - fitter.profile(i, v)) - kChiSquare1At95;
    };
    Extended h = i == kOmega ? 0.02L : std::max<Extended>(0.05L * est, 0.01L);
    Extended previous = est, v = est;
    for (int step = 0; step < 80; ++step) {
        v = est + side * h;
        if (side < 0 && v <= lower)
            v = i == kLambda1 ? previous / 2 : lower;
        if (side > 0 && v >= upper)
            v = upper;
        const Extended e = excess(v);
        if (e >= 0) {
            if (e == 0)
                return static_cast<double>(v);
            Extended a = std::min(previous, v), b = std::max(previous, v);
            auto f = [&](Extended x) { return side > 0 ? excess(x) : -excess(x); };
            std::uintmax_t iterations = 200;
            const auto root = boost::math::tools::toms748_solve(
                f, a, b, boost::math::tools::eps_tolerance<Extended>(52), iterations);
            return static_cast<double>((root.first + root.second) / 2);
        }
        if (v == bound)
            return static_cast<double>(bound);
        previous = v;
        h *= 2;
    }
    return std::nullopt;
}

std::optional<double> doseOfLambda(const CurveInUse &curve, std::optional<double> lambda)
{
    if (!lambda)
        return std::nullopt;
    if (*lambda <= curve.c)
        return 0.0;
    const std::optional<double> dose = doseOfYield(curve, *lambda).root;
    if (!dose || !std::isfinite(*dose))
        return std::nullopt;
    return std::max(*dose, 0.0);
}

double halfChiSquareTail(Extended deviance)
{
    const boost::math::chi_squared_distribution<Extended> chi(1);
    return static_cast<double>(boost::math::cdf(boost::math::complement(chi, deviance)) / 2);
}

} // namespace

Extended mixtureLogLikelihood(const std::vector<std::int64_t> &distribution,
                              const MixtureParameters &p)
{
    Sample s;
    for (std::size_t k = 0; k < distribution.size(); ++k) {
        s.n.push_back(static_cast<Extended>(distribution[k]));
        s.lnFactorial.push_back(std::lgamma(static_cast<Extended>(k) + 1));
    }
    return s.logLikelihood(pointOf(p));
}

HeterogeneousOutcome evaluateHeterogeneous(const std::vector<std::int64_t> &distribution,
                                           const CurveInUse &curve, double d0)
{
    if (!(d0 > 0) || !std::isfinite(d0))
        throw Error("The mean lethal dose D0 must be greater than 0.");
    HeterogeneousOutcome out;
    if (distribution.size() > static_cast<std::size_t>(kHeterogeneousMaxClasses)) {
        out.refusal = kHetTooManyClassesMessage;
        return out;
    }
    Sample s;
    std::int64_t N = 0, X = 0, classes = 0, withTwo = 0;
    for (std::size_t k = 0; k < distribution.size(); ++k) {
        const std::int64_t c = distribution[k];
        if (c < 0)
            throw Error("A number of cells must not be negative.");
        if (c > kMostCounted) {
            out.refusal = kHetTooManyMessage;
            return out;
        }
        N += c;
        X += static_cast<std::int64_t>(k) * c;
        if (N > kMostCounted || X > kMostCounted) {
            out.refusal = kHetTooManyMessage;
            return out;
        }
        classes += c > 0;
        if (k >= 2)
            withTwo += c;
        s.n.push_back(static_cast<Extended>(c));
        s.lnFactorial.push_back(std::lgamma(static_cast<Extended>(k) + 1));
    }
    if (classes < 2) {
        out.refusal = kHetTooFewClassesMessage;
        return out;
    }
    if (withTwo == 0) {
        out.refusal = kHetNeedsTwoMessage;
        return out;
    }
    s.N = static_cast<Extended>(N);
    s.X = static_cast<Extended>(X);
    s.mean = s.X / s.N;

    Fitter fitter(s, distribution);
    const Candidate mle = fitter.maximum();
    HeterogeneousResult r;
    r.fit = mle.stationary     ? HeterogeneousFit::TwoDoses
        : mle.x[kLambda2] == 0 ? HeterogeneousFit::Dolphin
                               : HeterogeneousFit::WholeBody;
    if (r.fit == HeterogeneousFit::Dolphin)
        r.fitNote = kHetDolphinNote;
    else if (r.fit == HeterogeneousFit::WholeBody)
        r.fitNote = kHetWholeBodyNote;
    r.omega = static_cast<double>(mle.x[kOmega]);
    r.lambda1 = static_cast<double>(mle.x[kLambda1]);
    r.lambda2 = static_cast<double>(mle.x[kLambda2]);
    r.logLikelihood = static_cast<double>(mle.logLikelihood);

    r.omegaLcl = profileLimit(fitter, mle, kOmega, -1);
    r.omegaUcl = profileLimit(fitter, mle, kOmega, +1);
    r.lambda1Lcl = profileLimit(fitter, mle, kLambda1, -1);
    r.lambda1Ucl = profileLimit(fitter, mle, kLambda1, +1);
    r.lambda2Lcl = profileLimit(fitter, mle, kLambda2, -1);
    r.lambda2Ucl = profileLimit(fitter, mle, kLambda2, +1);
    for (const auto *limit :
         {&r.omegaLcl, &r.omegaUcl, &r.lambda1Lcl, &r.lambda1Ucl, &r.lambda2Lcl, &r.lambda2Ucl})
        if (!*limit) {
            r.messages.push_back(kHetNoLimitMessage);
            break;
        }

    r.dose1 = doseOfLambda(curve, r.lambda1);
    r.dose1Lcl = doseOfLambda(curve, r.lambda1Lcl);
    r.dose1Ucl = doseOfLambda(curve, r.lambda1Ucl);
    r.dose2 = doseOfLambda(curve, r.lambda2);
    r.dose2Lcl = doseOfLambda(curve, r.lambda2Lcl);
    r.dose2Ucl = doseOfLambda(curve, r.lambda2Ucl);
    if (!r.dose1 || !r.dose2)
        r.messages.push_back(kHetNoDoseMessage);
    if (r.dose1 && r.dose2) {
        // F1 = ω / (ω + (1 - ω) e^(-(D1 - D2)/D0)): the cells at D1 died the more.
        const Extended w = mle.x[kOmega];
        const Extended s1 = std::exp(-(static_cast<Extended>(*r.dose1) - *r.dose2) / d0);
        r.fraction1 = static_cast<double>(w / (w + (1 - w) * s1));
    }

    const Extended llDolphin = fitter.dolphin().logLikelihood, llWhole = fitter.poisson();
    r.logLikelihoodWholeBody = static_cast<double>(llWhole);
    r.logLikelihoodDolphin = static_cast<double>(llDolphin);
    // Each smaller model lies on the boundary of the larger: half the χ²₁ tail.
    const Extended devDW = std::max<Extended>(2 * (llDolphin - llWhole), 0);
    const Extended devTD = std::max<Extended>(2 * (mle.logLikelihood - llDolphin), 0);
    r.devianceDolphinVsWhole = static_cast<double>(devDW);
    r.pDolphinVsWhole = halfChiSquareTail(devDW);
    r.devianceTwoVsDolphin = static_cast<double>(devTD);
    r.pTwoVsDolphin = halfChiSquareTail(devTD);
    r.verdict = r.pTwoVsDolphin < 0.05 ? kHetVerdictTwo
        : r.pDolphinVsWhole < 0.05     ? kHetVerdictDolphin
                                       : kHetVerdictWhole;
    out.result = r;
    return out;
}

} // namespace orbela
