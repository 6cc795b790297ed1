#include "assessment/heterogeneous_exposure.h"

#include "assessment/partial_body_limits.h"
#include "common/errors.h"
#include "common/log_gamma.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>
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
constexpr int kEmNearIterations = 100; // before Newton is tried
constexpr Extended kEmTolerance = 1e-11L;
constexpr Extended kNewtonTolerance = 1e-12L; // relative, on the parameters

using Point = std::array<Extended, 3>; // ω, λ1, λ2

Point pointOf(const MixtureParameters &p)
{
    return {p.omega, p.lambda1, p.lambda2};
}

// ln(e^a + e^b) without leaving the log scale: for a = b = -20000 both exponentials underflow, yet
// the result is -20000 + ln 2 = -19999.307. Two minus infinities must return early, since their
// difference is NaN.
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
    // n[k] is the number of cells with k aberrations and lnFactorial[k] is ln k!; both must have
    // the same length.
    std::vector<Extended> n, lnFactorial;
    Extended N = 0, X = 0, mean = 0;

    Extended logPoisson(std::size_t k, Extended lambda) const
    {
        return logPoisson(k, lambda, lambda > 0 ? std::log(lambda) : kMinusInfinity);
    }

    // The same with ln λ given, computed once for every class.
    Extended logPoisson(std::size_t k, Extended lambda, Extended lnLambda) const
    {
        if (lambda == 0)
            return k == 0 ? 0 : kMinusInfinity;
        return -lambda + static_cast<Extended>(k) * lnLambda - lnFactorial[k];
    }

    Extended logLikelihood(const Point &x) const
    {
        const Extended lnOmega = x[kOmega] > 0 ? std::log(x[kOmega]) : kMinusInfinity;
        const Extended lnRest = x[kOmega] < 1 ? std::log1p(-x[kOmega]) : kMinusInfinity;
        const Extended ln1 = x[kLambda1] > 0 ? std::log(x[kLambda1]) : kMinusInfinity;
        const Extended ln2 = x[kLambda2] > 0 ? std::log(x[kLambda2]) : kMinusInfinity;
        Extended sum = 0;
        for (std::size_t k = 0; k < n.size(); ++k) {
            if (n[k] == 0)
                continue;
            const Extended a = lnOmega == kMinusInfinity
                ? kMinusInfinity
                : lnOmega + logPoisson(k, x[kLambda1], ln1);
            const Extended b = lnRest == kMinusInfinity ? kMinusInfinity
                                                        : lnRest + logPoisson(k, x[kLambda2], ln2);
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
    const Extended ln1 = std::log(l1), ln2 = std::log(l2);
    Derivatives d;
    for (std::size_t k = 0; k < s.n.size(); ++k) {
        const Extended n = s.n[k];
        if (n == 0)
            continue;
        const Extended kk = static_cast<Extended>(k);
        const Extended p1 = s.logPoisson(k, l1, ln1), p2 = s.logPoisson(k, l2, ln2);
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

// NaN fails these comparisons too, so a broken step counts as outside. Equal yields are outside as
// well, since ω then has no effect on the likelihood.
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
    const Extended ln1 = x[kLambda1] > 0 ? std::log(x[kLambda1]) : kMinusInfinity;
    const Extended ln2 = x[kLambda2] > 0 ? std::log(x[kLambda2]) : kMinusInfinity;
    Extended S0 = 0, S1 = 0;
    for (std::size_t k = 0; k < s.n.size(); ++k) {
        if (s.n[k] == 0)
            continue;
        const Extended a = lnOmega + s.logPoisson(k, x[kLambda1], ln1);
        const Extended b = lnRest + s.logPoisson(k, x[kLambda2], ln2);
        // τ = 1 / (1 + e^(b - a)), one exponential.
        const Extended tau = b == kMinusInfinity ? 1
            : a == kMinusInfinity                ? 0
                                                 : 1 / (1 + std::exp(b - a));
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
    // Maps rows of the reduced system to parameters: two rows with one parameter held, three with
    // none.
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
        // Written as a negation so that a NaN pivot is rejected along with a zero one.
        if (!(std::fabs(A[pivot][c]) > 0))
            return false;
        for (int j = 0; j <= m; ++j)
            std::swap(A[c][j], A[pivot][j]);
        // Eliminating above the pivot as well as below leaves a diagonal system, so the solution
        // needs no back substitution.
        for (int r = 0; r < m; ++r) {
            if (r == c)
                continue;
            const Extended factor = A[r][c] / A[c][c];
            for (int j = c; j <= m; ++j)
                A[r][j] -= factor * A[c][j];
        }
    }
    // The held parameter keeps a step of 0.
    step = {0, 0, 0};
    for (int r = 0; r < m; ++r)
        step[static_cast<std::size_t>(free[r])] = A[r][m] / A[r][r];
    return std::isfinite(step[0]) && std::isfinite(step[1]) && std::isfinite(step[2]);
}

// Newton's method solves for a zero score, which a saddle or a minimum has too; this test tells a
// maximum from those.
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
    // Together with the likelihood of minus infinity, a default that loses to a candidate with a
    // finite likelihood.
    Point x {1, 0, 0};
    Extended logLikelihood = kMinusInfinity;
    bool stationary = false; // an inner maximum: Newton converged there
};

// Newton on the score of the free parameters from x (strictly inside); converged where its last
// step is below the tolerance at a maximum no lower than x's.
Candidate newtonFrom(const Sample &s, Point x, int fixed, Extended start)
{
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
    const bool stationary = lastChange < kNewtonTolerance && ll >= start - 1e-9L * std::fabs(ll)
        && negativeDefinite(derivativesAt(s, x), fixed);
    return {x, ll, stationary};
}

// EM from `start` (strictly inside) until it comes near, then Newton on the score of the free
// parameters (it converges in a few steps where EM crawls). Where Newton fails and `thorough`
// is set, EM goes on to its full tolerance and Newton is tried again; otherwise the EM point is
// the answer (a climb towards a face, whose maximum the callers take from the face itself).
Candidate climb(const Sample &s, Point x, int fixed, bool thorough = false)
{
    auto em = [&](Extended tolerance, int most, int &done) {
        for (; done < most; ++done) {
            const Point y = emStep(s, x, fixed);
            Extended change = 0;
            for (int j = 0; j < 3; ++j)
                change
                    = std::max(change, std::fabs(y[j] - x[j]) / std::max<Extended>(y[j], 1e-300L));
            x = y;
            if (!strictlyInside(x) || change < tolerance)
                break;
        }
    };
    int done = 0;
    em(1e-6L, kEmNearIterations, done);
    if (strictlyInside(x)) {
        const Extended ll = s.logLikelihood(x);
        const Candidate c = newtonFrom(s, x, fixed, ll);
        if (c.stationary)
            return c;
        if (!thorough)
            return c.logLikelihood > ll ? c : Candidate {x, ll, false};
    }
    if (!thorough)
        return {x, s.logLikelihood(x), false};
    em(kEmTolerance, kEmIterations, done);
    Candidate best {x, s.logLikelihood(x), false};
    if (!strictlyInside(x))
        return best;
    const Candidate c = newtonFrom(s, x, fixed, best.logLikelihood);
    if (c.stationary)
        return c;
    return best.logLikelihood >= c.logLikelihood ? best : Candidate {c.x, c.logLikelihood, false};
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
    // X = M means one aberration in each damaged cell. A Poisson distribution without its zeros
    // has a mean above 1 for positive λ, so no yield would fit.
    if (X > M) {
        // dolphinLambda's Error (X <= M) is ruled out here; its toms748_solve may throw
        // std::domain_error, caught at evaluateHeterogeneous's boundary.
        const Extended lambda = dolphinLambda(X, M);
        // The share of exposed cells: X = 60, N = 100 and λ = 0.874 give f = 0.686. At f >= 1
        // there are no surplus undamaged cells for an unexposed part to explain.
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
    // An ω near 0 or 1 gives EM a slow start, and exactly 0 or 1 would put ln 0 into its weights.
    if (fixed != kOmega && !(x[kOmega] > 0.02L && x[kOmega] < 0.98L))
        x[kOmega] = 0.5L;
    // Only free parameters are moved: with λ1 held, λ2 goes below it; with λ2 held, λ1 goes above
    // it. The held value must therefore already lie within its own range.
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

// The log-likelihood at λ1 > λ2 held, maximised over ω in [0, 1]. It is concave in ω (a sum of
// logarithms of functions linear in ω), so its score is decreasing and the maximum is the score's
// root or a bound: every face ω = 0, ω = 1 is part of it. Each class's two Poisson terms are
// taken relative to the larger, so neither underflows however far apart λ1 and λ2 lie.
Extended bestOverOmega(const Sample &s, Extended l1, Extended l2)
{
    if (!(l1 > l2))
        return s.poissonLogLikelihood(l1);
    std::array<Extended, kHeterogeneousMaxClasses> n {}, top {}, alpha {}, beta {};
    std::size_t used = 0;
    bool alphaZero = false, betaZero = false;
    for (std::size_t k = 0; k < s.n.size(); ++k) {
        if (s.n[k] == 0)
            continue;
        const Extended la = s.logPoisson(k, l1), lb = s.logPoisson(k, l2);
        const Extended m = std::max(la, lb);
        if (m == kMinusInfinity)
            return kMinusInfinity;
        n[used] = s.n[k];
        top[used] = m;
        alpha[used] = std::exp(la - m);
        beta[used] = std::exp(lb - m);
        alphaZero = alphaZero || alpha[used] == 0;
        betaZero = betaZero || beta[used] == 0;
        ++used;
    }
    auto logLikelihood = [&](Extended w) {
        Extended sum = 0;
        for (std::size_t j = 0; j < used; ++j) {
            const Extended p = w * alpha[j] + (1 - w) * beta[j];
            if (!(p > 0))
                return kMinusInfinity;
            sum += n[j] * (top[j] + std::log(p));
        }
        return sum;
    };
    // The score at the bounds, where a class that one component cannot give makes it infinite.
    Extended atZero = 0, atOne = 0;
    for (std::size_t j = 0; j < used; ++j) {
        if (!betaZero)
            atZero += n[j] * (alpha[j] - beta[j]) / beta[j];
        if (!alphaZero)
            atOne += n[j] * (alpha[j] - beta[j]) / alpha[j];
    }
    if (!alphaZero && atOne >= 0)
        return logLikelihood(1);
    if (!betaZero && atZero <= 0)
        return logLikelihood(0);
    auto score = [&](Extended w) {
        Extended g = 0, h = 0;
        for (std::size_t j = 0; j < used; ++j) {
            const Extended d = alpha[j] - beta[j], p = w * alpha[j] + (1 - w) * beta[j];
            g += n[j] * d / p;
            h -= n[j] * (d / p) * (d / p);
        }
        return std::make_pair(g, h);
    };
    // The mixture's mean at the sample's mean is a close start, down to a share of 1e-9.
    Extended guess = (s.mean - l2) / (l1 - l2);
    if (!(guess > 0 && guess < 1))
        guess = 0.5L;
    std::uintmax_t iterations = 200;
    Extended w = guess;
    try {
        // Throws boost::math::evaluation_error only for a zero derivative with no way on, which
        // a strictly concave ℓ (λ1 ≠ λ2) does not have; caught here, the bisection below
        // takes over.
        w = boost::math::tools::newton_raphson_iterate(score, guess, Extended(0), Extended(1), 40,
                                                       iterations);
    } catch (const std::exception &) {
        Extended lo = 0, hi = 1;
        for (int i = 0; i < 200; ++i) {
            w = (lo + hi) / 2;
            (score(w).first > 0 ? lo : hi) = w;
        }
    }
    return logLikelihood(w);
}

// The largest value of a smooth f over the sorted points: each of the scan's best local maxima
// refined by Brent's method between its neighbours (in a variable scaled to their interval, so
// a maximum near 0 is found as closely as one near 1).
template<class F> Extended maximumOnScan(F f, std::vector<Extended> points)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<Extended> values;
    values.reserve(points.size());
    for (const Extended x : points)
        values.push_back(f(x));
    std::vector<std::size_t> peaks;
    for (std::size_t j = 0; j < points.size(); ++j)
        if ((j == 0 || values[j] >= values[j - 1])
            && (j + 1 == points.size() || values[j] >= values[j + 1]))
            peaks.push_back(j);
    std::sort(peaks.begin(), peaks.end(),
              [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    Extended best = kMinusInfinity;
    for (const Extended v : values)
        best = std::max(best, v);
    for (std::size_t p = 0; p < peaks.size() && p < 3; ++p) {
        const std::size_t j = peaks[p];
        if (values[j] == kMinusInfinity)
            break;
        const Extended a = points[j == 0 ? 0 : j - 1];
        const Extended b = points[std::min(j + 1, points.size() - 1)];
        if (!(b > a))
            continue;
        auto negative = [&](Extended t) { return -f(a + t * (b - a)); };
        std::uintmax_t iterations = 100;
        // Brent's minimisation throws nothing of its own; f throws nothing.
        const auto found = boost::math::tools::brent_find_minima(negative, Extended(0), Extended(1),
                                                                 32, iterations);
        best = std::max(best, -found.second);
    }
    return best;
}

class Fitter
{
public:
    Fitter(const Sample &s, const std::vector<std::int64_t> &distribution)
        : m_s(s)
        , m_dolphin(dolphinCandidate(s, distribution))
        , m_poisson(s.poissonLogLikelihood(s.mean))
    {
        for (std::size_t k = 0; k < s.n.size(); ++k)
            if (s.n[k] > 0)
                m_largestClass = static_cast<Extended>(k);
    }

    const Candidate &dolphin() const { return m_dolphin; }
    Extended poisson() const { return m_poisson; }

    // The maximum over the whole parameter space: climbs from a grid of starts, and EM to its
    // full tolerance only from the highest of those that did not converge.
    Candidate maximum()
    {
        Candidate best = m_dolphin, slow;
        const Extended m = m_s.mean;
        const Extended omegas[] = {0.05L, 0.2L, 0.5L, 0.8L, 0.95L};
        const Extended splits[] = {0.05L, 0.3L, 0.7L};
        for (const Extended w : omegas)
            for (const Extended split : splits) {
                const Extended l2 = split * m, l1 = (m - (1 - w) * l2) / w;
                const Point start {w, l1, l2};
                Candidate c = climb(m_s, start, -1);
                if (c.stationary && c.logLikelihood > best.logLikelihood)
                    best = c;
                if (!c.stationary && strictlyInside(c.x) && c.logLikelihood > slow.logLikelihood)
                    slow = c;
            }
        if (slow.logLikelihood > kMinusInfinity) {
            const Candidate c = climb(m_s, slow.x, -1, true);
            if (c.stationary && c.logLikelihood > best.logLikelihood)
                best = c;
        }
        m_mle = best;
        return best;
    }

    // The profile log-likelihood with parameter i held at v, maximised globally over the others
    // within 0 <= ω <= 1, λ1 >= λ2 >= 0. A function of v alone (no state carried from one call
    // to the next), so a root finder sees the same value at the same point every time.
    Extended profile(int i, Extended v) const
    {
        if (i == kLambda1)
            return profileLambda1(v);
        if (i == kLambda2)
            return profileLambda2(v);
        return profileOmega(v);
    }

private:
    // Points mean · 2^j below `cap`: the scale of the yields whatever the size of the sample.
    void addGeometric(std::vector<Extended> &points, Extended from, Extended scale,
                      Extended cap) const
    {
        if (!(scale > 0))
            return;
        for (int j = -12; j < 200; ++j) {
            const Extended x = from + std::ldexp(scale, j);
            if (!(x < cap))
                break;
            points.push_back(x);
        }
    }

    // λ1 held: the best λ2 in [0, λ1] with ω at its best. Beyond the largest class every
    // Poisson term of λ2 falls as λ2 rises, so λ2 is sought in [0, min(λ1, that class)].
    Extended profileLambda1(Extended v) const
    {
        const Sample &s = m_s;
        const Extended cap = std::min(v, m_largestClass);
        std::vector<Extended> points {0, cap, std::min(s.mean, v)};
        for (int j = 1; j < 16; ++j)
            points.push_back(cap * j / 16);
        addGeometric(points, 0, s.mean, cap);
        return maximumOnScan([&](Extended l2) { return bestOverOmega(s, v, l2); }, points);
    }

    // λ2 held: the best λ1 in [λ2, max(λ2, the largest class)] with ω at its best.
    Extended profileLambda2(Extended v) const
    {
        const Sample &s = m_s;
        if (v <= 0)
            return m_dolphin.logLikelihood;
        const Extended cap = std::max(v, m_largestClass);
        if (!(cap > v))
            return s.poissonLogLikelihood(v);
        std::vector<Extended> points {v, cap, std::max(s.mean, v)};
        for (int j = 1; j < 16; ++j)
            points.push_back(v + (cap - v) * j / 16);
        addGeometric(points, v, (cap - v) / 4096, cap);
        return maximumOnScan([&](Extended l1) { return bestOverOmega(s, l1, v); }, points);
    }

    // ω held: the best of the faces (λ1 = λ2, λ2 = 0) and of climbs from several starts (the
    // maximum's yields, the sample split at its ω-quantile, the face λ2 = 0, yields a factor
    // apart around the mean).
    Extended profileOmega(Extended v) const
    {
        const Sample &s = m_s;
        if (v <= 0 || v >= 1)
            return m_poisson;
        Extended best = m_poisson;
        Point face = omegaFaceLambda2Zero(v);
        if (face[kLambda1] > 0)
            best = std::max(best, s.logLikelihood(face));
        std::vector<Point> starts;
        Point fromMle = m_mle.x;
        fromMle[kOmega] = v;
        starts.push_back(fromMle);
        starts.push_back(quantileSplit(v));
        if (face[kLambda1] > 0)
            starts.push_back({v, face[kLambda1], s.mean / 10});
        starts.push_back({v, s.mean * 2, s.mean / 2});
        for (const Point &x : starts) {
            const Candidate c = climb(s, insideStart(s, x, kOmega), kOmega);
            if (std::isfinite(c.logLikelihood) && strictlyInsideOrOnFace(c.x))
                best = std::max(best, c.logLikelihood);
        }
        return best;
    }

    static bool strictlyInsideOrOnFace(const Point &x)
    {
        return x[kOmega] >= 0 && x[kOmega] <= 1 && x[kLambda2] >= 0 && x[kLambda1] >= x[kLambda2]
            && std::isfinite(x[kLambda1]);
    }

    // The cells ordered by their aberrations, the top share ω at λ1 and the others at λ2.
    Point quantileSplit(Extended w) const
    {
        const Sample &s = m_s;
        Extended want = w * s.N, taken = 0, sum1 = 0;
        for (std::size_t k = s.n.size(); k-- > 0 && taken < want;) {
            const Extended t = std::min(s.n[k], want - taken);
            taken += t;
            sum1 += t * static_cast<Extended>(k);
        }
        const Extended l1 = taken > 0 ? sum1 / taken : s.mean;
        const Extended rest = s.N - taken;
        const Extended l2 = rest > 0 ? (s.X - sum1) / rest : s.mean;
        return {w, l1, std::max<Extended>(l2, 0)};
    }

    // ω held, λ2 = 0: the best λ1 solves -n0 ω e^-λ / (ω e^-λ + 1 - ω) - (N - n0) + X / λ = 0,
    // positive as λ -> 0 and at most 0 at X / (N - n0). None (λ1 = 0) where no bracket is
    // found.
    Point omegaFaceLambda2Zero(Extended w) const
    {
        const Sample &s = m_s;
        const Extended n0 = s.n[0], rest = s.N - n0;
        if (!(rest > 0) || !(s.X > 0))
            return {w, 0, 0};
        auto score = [&](Extended l) {
            const Extended e = w * std::exp(-l);
            return -n0 * e / (e + 1 - w) - rest + s.X / l;
        };
        Extended hi = s.X / rest, lo = hi / 2;
        Extended fhi = score(hi), flo = score(lo);
        for (int k = 0; k < 200 && flo <= 0; ++k)
            flo = score(lo /= 2);
        if (fhi == 0)
            return {w, hi, 0};
        if (!(flo > 0 && fhi < 0))
            return {w, 0, 0};
        std::uintmax_t iterations = 200;
        try {
            // Throws std::domain_error where the ends do not bracket the root, which their
            // signs checked above rule out; caught here all the same, the face left out.
            const auto root = boost::math::tools::toms748_solve(
                score, lo, hi, flo, fhi, boost::math::tools::eps_tolerance<Extended>(), iterations);
            return {w, (root.first + root.second) / 2, 0};
        } catch (const std::exception &) {
            return {w, 0, 0};
        }
    }

    const Sample &m_s;
    Candidate m_dolphin;
    Extended m_poisson;
    Candidate m_mle;
    Extended m_largestClass = 0;
};

// One limit of a parameter: its value, or why there is none.
struct ProfileLimit
{
    std::optional<double> value;
    bool notFound = false; // no bracket within the range searched, or the search failed
};

// The limit of parameter i on one side (+1 up, -1 down) of its estimate: where the profile's
// deviance reaches χ²₁(0.95), or the parameter's bound where it stays within. The profile is
// evaluated afresh at both ends of every interval tried, which is widened until the deviance
// crosses; the root finder gets those two values, so its interval brackets the root.
ProfileLimit profileLimit(const Fitter &fitter, const Candidate &mle, const Sample &s, int i,
                          int side)
{
    const Extended est = mle.x[static_cast<std::size_t>(i)];
    const Extended lower = 0;
    const Extended upper = i == kOmega ? 1 : std::numeric_limits<Extended>::infinity();
    const Extended bound = side > 0 ? upper : lower;
    if (est == bound)
        return {static_cast<double>(bound)};
    auto excess = [&](Extended v) {
        return 2 * (mle.logLikelihood - fitter.profile(i, v)) - kChiSquare1At95;
    };
    Extended h = i == kOmega ? 0.02L : std::max<Extended>(0.05L * est, 0.01L * s.mean);
    Extended previous = est, previousExcess = -kChiSquare1At95, v = est;
    try {
        for (int step = 0; step < 200; ++step) {
            v = est + side * h;
            if (side < 0 && v <= lower)
                v = i == kLambda1 ? previous / 2 : lower;
            if (side > 0 && v >= upper)
                v = upper;
            const Extended e = excess(v);
            if (!std::isnan(e) && e >= 0) {
                if (e == 0)
                    return {static_cast<double>(v)};
                if (!(previousExcess < 0))
                    return {std::nullopt, true};
                auto f = [&](Extended x) { return excess(x); };
                const Extended a = std::min(previous, v), b = std::max(previous, v);
                const Extended fa = side > 0 ? previousExcess : e;
                const Extended fb = side > 0 ? e : previousExcess;
                std::uintmax_t iterations = 200;
                // Throws std::domain_error where fa and fb have one sign, which the search
                // above rules out (both are this deterministic profile's values at a and b);
                // caught below, the limit then missing with its message.
                const auto root = boost::math::tools::toms748_solve(
                    f, a, b, fa, fb, boost::math::tools::eps_tolerance<Extended>(52), iterations);
                return {static_cast<double>((root.first + root.second) / 2)};
            }
            if (v == bound)
                return {static_cast<double>(bound)};
            if (std::isnan(e))
                return {std::nullopt, true};
            previous = v;
            previousExcess = e;
            h *= 2;
        }
    } catch (const std::exception &) {
        // Any Boost error of the search (see above) leaves this limit missing, said so.
    }
    return {std::nullopt, true};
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

// Half the upper tail with one degree of freedom: a deviance of 0 gives 0.5 and 2.71 gives about
// 0.05. The deviance must not be negative, which the callers ensure.
double halfChiSquareTail(Extended deviance)
{
    // Throws std::domain_error for a deviance that is negative or not finite, which the caller
    // rules out; caught at evaluateHeterogeneous's boundary all the same.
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
        s.lnFactorial.push_back(logGamma(static_cast<Extended>(k) + 1));
    }
    return s.logLikelihood(pointOf(p));
}

namespace {

HeterogeneousOutcome evaluateOrThrow(const std::vector<std::int64_t> &distribution,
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
        s.lnFactorial.push_back(logGamma(static_cast<Extended>(k) + 1));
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

    // λ1 far above the data, the cells at λ1 vanish (ω -> 0) and the profile tends to the whole
    // body's from above: where that stays within the bound, λ1 has no upper limit at all.
    const Extended llWholeBody = fitter.poisson();
    const bool lambda1Unbounded
        = 2 * (mle.logLikelihood - llWholeBody) - kChiSquare1At95 < 0 && mle.x[kLambda1] > 0;
    bool notFound = false;
    auto limit = [&](int i, int side) {
        const ProfileLimit l = profileLimit(fitter, mle, s, i, side);
        notFound = notFound || l.notFound;
        return l.value;
    };
    r.omegaLcl = limit(kOmega, -1);
    r.omegaUcl = limit(kOmega, +1);
    r.lambda1Lcl = limit(kLambda1, -1);
    if (lambda1Unbounded)
        r.notes.push_back(kHetNoLambda1UpperNote);
    else
        r.lambda1Ucl = limit(kLambda1, +1);
    r.lambda2Lcl = limit(kLambda2, -1);
    r.lambda2Ucl = limit(kLambda2, +1);
    if (notFound)
        r.messages.push_back(kHetNoLimitMessage);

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

} // namespace

HeterogeneousOutcome evaluateHeterogeneous(const std::vector<std::int64_t> &distribution,
                                           const CurveInUse &curve, double d0)
{
    try {
        return evaluateOrThrow(distribution, curve, d0);
    } catch (const Error &) {
        throw; // the input's own fault, which the caller says
    } catch (const std::exception &) {
        // The method's boundary: a Boost error (std::domain_error, boost::math::evaluation_error,
        // std::overflow_error from the χ² tail) or an allocation failure is no result, said in
        // the program's words.
        HeterogeneousOutcome failed;
        failed.refusal = kHetFailedMessage;
        return failed;
    }
}

} // namespace orbela
