#include "assessment/dose_posterior.h"

#include "common/errors.h"
#include "common/log_gamma.h"
#include "common/number_format.h"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/tools/roots.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace orbela {

namespace {

// Beyond this many log units below the peak the density is dropped: e^-100 of the peak, so even a
// tail probability of 1e-30 keeps its digits.
constexpr double kCut = 100;
constexpr int kGrid = 64; // the scan that finds the global mode
constexpr int kMaxPanels = 64; // to each side of the mode
constexpr double kQuadratureTolerance = 1e-12;
// Newton's steps stop when the step is below 2^-40 (1e-12) of the value: closer, the integrand's
// rounding would only make them wander.
constexpr int kNewtonDigits = 40;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Above this shape r the log-gamma difference comes from Stirling's series: lgamma itself carries
// an absolute error of its size times the rounding, and lgamma(r) grows like r log r.
constexpr double kStirlingShape = 1e4;

// ln Γ(X + r) − ln Γ(r).
double logGammaRatio(double X, double r)
{
    if (X == 0)
        return 0;
    if (r > kStirlingShape) {
        const double z = r + X;
        const double i1 = 1 / z, i0 = 1 / r;
        return (r - 0.5) * std::log1p(X / r) + X * std::log(z) - X + (i1 - i0) / 12
            - (i1 * i1 * i1 - i0 * i0 * i0) / 360
            + (i1 * i1 * i1 * i1 * i1 - i0 * i0 * i0 * i0 * i0) / 1260;
    }
    return logGamma(X + r) - logGamma(r);
}

// ψ(X + r) − ψ(r), the derivative of the above along r.
double digammaDifference(double X, double r)
{
    if (X == 0)
        return 0;
    if (r > kStirlingShape) {
        const double z = r + X;
        const double i1 = 1 / z, i0 = 1 / r;
        return std::log1p(X / r) - (i1 - i0) / 2 - (i1 * i1 - i0 * i0) / 12
            + (i1 * i1 * i1 * i1 - i0 * i0 * i0 * i0) / 120;
    }
    return boost::math::digamma(X + r) - boost::math::digamma(r);
}

// The likelihood of the count along the dose. In double: lgamma in double is ten times faster
// than in long double, and its error (below 1e-11 in the log for the counts taken here) is far
// under the figures' 1e-9.
class Likelihood
{
public:
    Likelihood(const CurveInUse &curve, std::int64_t X, std::int64_t N)
        : m_c(curve.c)
        , m_b(curve.b)
        , m_A(curve.A)
        , m_G(curve.G)
        , m_v(curve.covariance)
        , m_X(static_cast<double>(X))
        , m_N(static_cast<double>(N))
        , m_logXFactorial(logGamma(m_X + 1))
    { }

    double mean(double D) const
    {
        return static_cast<double>(static_cast<Extended>(m_c) + m_b * static_cast<Extended>(D)
                                   + m_A * static_cast<Extended>(D) * D);
    }

    double log(double D) const
    {
        const double mu = mean(D);
        if (!(mu > 0))
            return m_X == 0 ? 0 : -kInfinity;
        const double Nmu = m_N * mu;
        const double s2 = static_cast<double>(curveVariance(m_v, m_G, D));
        // No variance, or one too small for the shape to be held: the Poisson likelihood.
        const double r = s2 > 0 ? mu * mu / s2 : kInfinity;
        if (!std::isfinite(r))
            return m_X == 0 ? -Nmu : -Nmu + m_X * std::log(Nmu) - m_logXFactorial;
        // r log p + X log(1 − p) with p = r / (r + Nμ), by log1p so neither loses digits.
        double value = logGammaRatio(m_X, r) - m_logXFactorial - r * std::log1p(Nmu / r);
        if (m_X > 0)
            value -= m_X * std::log1p(r / Nmu);
        return value;
    }

    // d log L / dD: where the likelihood is 0 (no yield, a count) it rises towards the curve.
    double slope(double D) const
    {
        const double mu = mean(D);
        if (!(mu > 0))
            return m_X == 0 ? 0 : std::numeric_limits<double>::max();
        const double muSlope = m_b + 2 * m_A * D;
        const double Nmu = m_N * mu;
        const double s2 = static_cast<double>(curveVariance(m_v, m_G, D));
        const double r = s2 > 0 ? mu * mu / s2 : kInfinity;
        if (!std::isfinite(r))
            return (m_X / mu - m_N) * muSlope;
        const Extended d = D, G = m_G;
        const double s2Slope = static_cast<double>(
            2 * m_v.varB * d + 4 * m_v.varA * G * G * d * d * d + 2 * m_v.covCB
            + 4 * m_v.covCA * G * d + 6 * m_v.covBA * G * d * d);
        const double rSlope = r * (2 * muSlope / mu - s2Slope / s2);
        const double s = r + Nmu;
        const double alongR = digammaDifference(m_X, r) - std::log1p(Nmu / r) + (Nmu - m_X) / s;
        const double alongMu = r * (m_X - Nmu) / (mu * s);
        return alongR * rSlope + alongMu * muSlope;
    }

    // The relative tolerance the integrals can reach: 1e-12, or the rounding of the
    // log-likelihood's largest terms where thousands of aberrations make that larger.
    double tolerance(double D) const
    {
        const double mu = mean(D);
        const double s2 = static_cast<double>(curveVariance(m_v, m_G, D));
        const double r = s2 > 0 ? mu * mu / s2 : 0;
        const double largest = std::fabs(logGamma(m_X + r + 1)) + m_logXFactorial + m_N * mu;
        return std::max(kQuadratureTolerance,
                        16 * std::numeric_limits<double>::epsilon() * largest);
    }

private:
    double m_c, m_b, m_A, m_G;
    CurveCovariance m_v;
    double m_X, m_N, m_logXFactorial;
};

using Tolerance = boost::math::tools::eps_tolerance<double>;

// The root of f in [a, b], where f(a) and f(b) differ in sign, to full precision.
template<class F> double rootIn(F f, double a, double b, double fa, double fb)
{
    if (fa == 0)
        return a;
    if (fb == 0)
        return b;
    std::uintmax_t iterations = 200;
    const auto bracket
        = boost::math::tools::toms748_solve(f, a, b, fa, fb, Tolerance(), iterations);
    return bracket.first + (bracket.second - bracket.first) / 2;
}

// The rule of the panels: 20 Gauss-Legendre points, exact for polynomials of degree 39.
using PanelRule = boost::math::quadrature::gauss<double, 20>;

// The integral of f over [a, b] by the panel rule; f returns the integrand's value at a point.
template<class F> void panelRule(double a, double b, F f)
{
    const double mid = a + (b - a) / 2, half = (b - a) / 2;
    const auto &x = PanelRule::abscissa();
    const auto &w = PanelRule::weights();
    for (std::size_t i = 0; i < x.size(); ++i) {
        f(mid - half * x[i], w[i] * half);
        f(mid + half * x[i], w[i] * half);
    }
}

} // namespace

// The posterior as piecewise integrals: panels between the cut below the mode, the mode and the
// cut above it, each integrated by a Gauss rule of high degree, which on a panel of about a
// standard deviation is exact to rounding; their sum is checked against the adaptive integral
// split at the mode, and the panels are halved until the two agree.
class PosteriorDistribution
{
public:
    PosteriorDistribution(const Likelihood &likelihood, double mode, double logPeak, double lo,
                          double hi, double tolerance, double priorMax)
        : m_likelihood(likelihood)
        , m_logPeak(logPeak)
        , m_mode(mode)
        , m_priorMax(priorMax)
    {
        auto density = [this](double D) { return this->density(D); };
        double error = 0;
        m_normaliser = 0;
        for (const auto &[a, b] : {std::pair {lo, mode}, std::pair {mode, hi}})
            if (b > a)
                m_normaliser += boost::math::quadrature::gauss_kronrod<double, 15>::integrate(
                    density, a, b, 12, tolerance, &error);
        for (int panels = 4;; panels *= 2) {
            m_edges.clear();
            auto addSide = [&](double a, double b) {
                if (!(b > a))
                    return;
                for (int j = 0; j < panels; ++j)
                    m_edges.push_back(a + (b - a) * j / panels);
            };
            addSide(lo, mode);
            addSide(mode, hi);
            m_edges.push_back(hi);
            const std::size_t n = m_edges.size() - 1;
            std::vector<double> pieces(n, 0.0);
            m_moments = {0, 0};
            for (std::size_t k = 0; k < n; ++k)
                panelRule(m_edges[k], m_edges[k + 1], [&](double D, double weight) {
                    const double w = weight * density(D);
                    pieces[k] += w;
                    m_moments[0] += (D - mode) * w;
                    m_moments[1] += (D - mode) * (D - mode) * w;
                });
            // Summed from each end, so a tail is the sum of its own small pieces.
            m_cumulative.assign(n + 1, 0.0);
            m_tails.assign(n + 1, 0.0);
            for (std::size_t k = 0; k < n; ++k)
                m_cumulative[k + 1] = m_cumulative[k] + pieces[k];
            for (std::size_t k = n; k-- > 0;)
                m_tails[k] = m_tails[k + 1] + pieces[k];
            if (std::fabs(total() - m_normaliser) <= 4 * tolerance * m_normaliser
                || panels >= kMaxPanels)
                break;
        }
    }

    double density(double D) const { return std::exp(m_likelihood.log(D) - m_logPeak); }
    double normaliser() const { return m_normaliser; }
    double total() const { return m_cumulative.back(); }

    // The mean and the variance.
    std::pair<double, double> meanAndVariance() const
    {
        const double shift = m_moments[0] / total();
        return {m_mode + shift, std::max(m_moments[1] / total() - shift * shift, 0.0)};
    }

    // P(D > t): 1 below the prior, 0 beyond it.
    double probabilityAbove(double t) const { return t <= 0 ? 1 : t >= m_priorMax ? 0 : above(t); }

    // The mass below x, and above it, as parts of the whole.
    double below(double x) const
    {
        if (x <= m_edges.front())
            return 0;
        if (x >= m_edges.back())
            return 1;
        const std::size_t k = panelOf(x);
        return (m_cumulative[k] + piece(m_edges[k], x)) / total();
    }
    double above(double x) const
    {
        if (x <= m_edges.front())
            return 1;
        if (x >= m_edges.back())
            return 0;
        const std::size_t k = panelOf(x);
        return (m_tails[k + 1] + piece(x, m_edges[k + 1])) / total();
    }

    // The dose below which the mass is p: Newton's steps within its panel, the density the
    // slope, from where the panel's straight line puts it.
    double quantile(double p) const
    {
        const double target = p * total();
        const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), target);
        const std::size_t k = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - m_cumulative.begin() - 1, 0)),
            m_edges.size() - 2);
        const double a = m_edges[k], b = m_edges[k + 1];
        const double share = (target - m_cumulative[k]) / (m_cumulative[k + 1] - m_cumulative[k]);
        const double guess = std::clamp(a + (b - a) * share, a, b);
        std::uintmax_t iterations = 100;
        return boost::math::tools::newton_raphson_iterate(
            [&](double x) {
                return std::pair {m_cumulative[k] + piece(a, x) - target, density(x)};
            },
            guess, a, b, kNewtonDigits, iterations);
    }

private:
    double piece(double a, double b) const
    {
        double sum = 0;
        panelRule(a, b, [&](double D, double weight) { sum += weight * density(D); });
        return sum;
    }
    std::size_t panelOf(double x) const
    {
        const auto it = std::upper_bound(m_edges.begin(), m_edges.end(), x);
        return std::min(static_cast<std::size_t>(it - m_edges.begin()) - 1, m_edges.size() - 2);
    }

    Likelihood m_likelihood;
    double m_logPeak, m_mode;
    double m_normaliser = 0;
    std::array<double, 2> m_moments {0, 0}; // of D - mode and its square
    std::vector<double> m_edges, m_cumulative, m_tails;
    double m_priorMax = 0;
};

namespace {

// The dose of the highest likelihood on [0, D_max]. The candidates are a scan of the interval
// and the curve's dose of the observed yield, near which the peak lies however narrow it is (a
// scan of 64 points over 100 Gy misses a peak 0.1 Gy wide); from the best of them, steps that
// double until the slope changes sign bracket the peak, and the slope's root is the mode.
double findMode(const Likelihood &L, const CurveInUse &curve, std::int64_t X, std::int64_t N,
                double priorMax)
{
    double best = 0, bestValue = -kInfinity;
    auto consider = [&](double D) {
        const double value = L.log(D);
        if (value > bestValue) {
            bestValue = value;
            best = D;
        }
    };
    for (int i = 0; i <= kGrid; ++i)
        consider(priorMax * i / kGrid);
    const double yield = static_cast<double>(X) / static_cast<double>(N);
    if (const std::optional<double> D = curveDose(yield, curve.c, curve.b, curve.A);
        D && *D > 0 && *D < priorMax)
        consider(*D);
    const double s0 = L.slope(best);
    if (s0 == 0)
        return best;
    // Towards the rise: the bracket [a, b] with the slope positive at a and negative at b.
    const bool rising = s0 > 0;
    double near = best, nearSlope = s0;
    for (double step = priorMax * 1e-5;; step *= 2) {
        const double far = rising ? std::min(priorMax, best + step) : std::max(0.0, best - step);
        const double farSlope = L.slope(far);
        if ((rising && farSlope < 0) || (!rising && farSlope > 0)) {
            auto slope = [&](double D) { return L.slope(D); };
            return rising ? rootIn(slope, near, far, nearSlope, farSlope)
                          : rootIn(slope, far, near, farSlope, nearSlope);
        }
        if (farSlope == 0)
            return far;
        // The end of the prior reached with the likelihood still rising towards it.
        if (far == (rising ? priorMax : 0.0))
            return far;
        near = far;
        nearSlope = farSlope;
    }
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

double posteriorLogLikelihood(const CurveInUse &curve, std::int64_t X, std::int64_t N, double D)
{
    return Likelihood(curve, X, N).log(D);
}

DosePosterior dosePosterior(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                            const PosteriorSettings &settings)
{
    if (N <= 0)
        throw Error("The number of cells scored must be greater than 0.");
    if (X < 0)
        throw Error("The number of aberrations must not be negative.");
    if (!curve.covarianceUsable)
        throw Error(kPosteriorNotCovarianceMessage);
    const double priorMax = settings.priorMax;
    if (!(priorMax >= kMinPriorMax && priorMax <= kMaxPriorMax))
        throw Error("The prior's maximum dose must lie between 1 and 100 Gy.");
    if (!(settings.level >= kMinPosteriorLevel && settings.level <= kMaxPosteriorLevel))
        throw Error("The posterior's level must lie between 50 % and 99.9 %.");

    const Likelihood L(curve, X, N);
    DosePosterior out;
    out.mode = findMode(L, curve, X, N, priorMax);
    out.logPeak = L.log(out.mode);
    out.modeAtPriorMax = out.mode == priorMax;
    if (!(out.logPeak >= std::log(std::numeric_limits<double>::min())))
        throw Error(out.modeAtPriorMax
                        ? "The likelihood of this count vanishes at every dose up to the prior's "
                          "maximum, "
                            + formatGeneral(priorMax)
                            + " Gy: the count lies far beyond the curve there. Please, raise "
                              "the maximum dose."
                        : std::string("The likelihood of this count vanishes at every dose up to "
                                      "the prior's maximum: the count lies far from the curve."));

    // Where the density falls to e^-100 of its peak on each side.
    auto drop = [&](double D) { return std::max(L.log(D) - out.logPeak, -4 * kCut) + kCut; };
    const double atZero = drop(0), atMax = drop(priorMax);
    const double lo = atZero >= 0 ? 0 : rootIn(drop, 0, out.mode, atZero, kCut);
    const double hi = atMax >= 0 ? priorMax : rootIn(drop, out.mode, priorMax, kCut, atMax);
    const auto distribution = std::make_shared<const PosteriorDistribution>(
        L, out.mode, out.logPeak, lo, hi, L.tolerance(out.mode), priorMax);
    const PosteriorDistribution &P = *distribution;
    out.distribution = distribution;
    out.normaliser = P.normaliser();
    const auto [mean, variance] = P.meanAndVariance();
    out.mean = mean;
    out.sd = std::sqrt(variance);
    out.median = P.quantile(0.5);
    out.eqLcl = P.quantile((1 - settings.level) / 2);
    out.eqUcl = P.quantile((1 + settings.level) / 2);

    // The HPD interval: the doses where the density is at least e^t of its peak, t such that they
    // hold the level.
    auto ends = [&](double t) {
        auto level = [&](double D) { return std::max(L.log(D) - out.logPeak, -4 * kCut) - t; };
        const double l0 = level(0), lm = level(priorMax);
        const double atLo = level(lo), atHi = level(hi);
        const double l = l0 >= 0 ? 0 : atLo >= 0 ? lo : rootIn(level, lo, out.mode, atLo, -t);
        const double u = lm >= 0 ? priorMax
            : atHi >= 0          ? hi
                                 : rootIn(level, out.mode, hi, -t, atHi);
        return std::pair {l, u};
    };
    // The mass within the ends less the level, and its slope along t: each end moves by
    // 1 / (d log L / dD) as t grows.
    auto mass = [&](double t) {
        const auto [l, u] = ends(t);
        // At the mode itself the slope is 0 and the end does not move by it.
        double slope = 0;
        if (const double s = l > 0 ? L.slope(l) : 0; s != 0)
            slope -= P.density(l) / P.total() / s;
        if (const double s = u < priorMax ? L.slope(u) : 0; s != 0)
            slope += P.density(u) / P.total() / s;
        return std::pair {1 - P.below(l) - P.above(u) - settings.level, slope};
    };
    const auto [atPeakLower, atPeakUpper] = ends(0);
    const double massAtPeak = 1 - P.below(atPeakLower) - P.above(atPeakUpper) - settings.level;
    if (massAtPeak >= 0) {
        // A flat top already holds the level: the interval from its lower end.
        out.hpdLcl = atPeakLower;
        out.hpdUcl = P.quantile(P.below(out.hpdLcl) + settings.level);
    } else {
        // From the density's level at the equal-tailed limits, which lies close.
        const double guess
            = std::clamp(std::max(L.log(out.eqLcl), L.log(out.eqUcl)) - out.logPeak, 1 - kCut, 0.0);
        std::uintmax_t iterations = 100;
        const double t = boost::math::tools::newton_raphson_iterate(mass, guess, 1 - kCut, 0.0,
                                                                    kNewtonDigits, iterations);
        std::tie(out.hpdLcl, out.hpdUcl) = ends(t);
    }

    for (double t : settings.thresholds)
        out.pAbove.push_back(P.probabilityAbove(t));
    return out;
}

double posteriorAbove(const DosePosterior &posterior, double t)
{
    return posterior.distribution->probabilityAbove(t);
}

double posteriorDensity(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                        const PosteriorSettings &settings, const DosePosterior &posterior, double D)
{
    if (D < 0 || D > settings.priorMax)
        return 0;
    return std::exp(posteriorLogLikelihood(curve, X, N, D) - posterior.logPeak)
        / posterior.normaliser;
}

std::vector<double> parseThresholds(const std::string &text)
{
    std::vector<double> thresholds;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        const std::string item = trimmed(text.substr(start, end - start));
        if (item.empty()) {
            if (end != std::string::npos || !thresholds.empty() || !trimmed(text).empty())
                throw Error("A threshold of \"" + text + "\" is empty.");
        } else {
            double t = 0;
            try {
                t = static_cast<double>(toReal(item));
            } catch (const ConversionError &e) {
                throw Error("A threshold: " + sentenceEnd(e));
            }
            if (!(t > 0) || !std::isfinite(t))
                throw Error("The threshold " + item + " must be a dose above 0 Gy.");
            thresholds.push_back(t);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (thresholds.empty())
        throw Error("Please, give at least one threshold dose.");
    return thresholds;
}

std::string thresholdKey(double threshold)
{
    std::array<char, 32> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), threshold);
    return std::string(buffer.data(), result.ptr);
}

} // namespace orbela
