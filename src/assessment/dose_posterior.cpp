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
#include <exception>
#include <limits>
#include <optional>

namespace orbela {

namespace {

// Beyond this many log units below the peak the density is dropped: e^-100 of the peak, so even a
// tail probability of 1e-30 keeps its digits.
constexpr double kCut = 100;
constexpr int kGrid = 128; // the scan that brackets the likelihood's turns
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

// ψ(x) for x > 0 in double, for the sign of the slope only: the recurrence up to 10, then the
// asymptotic series to x^-10, whose next term is below 3e-14 of ψ there.
double digammaInDouble(double x)
{
    double result = 0;
    while (x < 10) {
        result -= 1 / x;
        x += 1;
    }
    const double i = 1 / x, i2 = i * i;
    return result + std::log(x) - 0.5 * i
        - i2 * (1.0 / 12 - i2 * (1.0 / 120 - i2 * (1.0 / 252 - i2 * (1.0 / 240 - i2 / 132))));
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
    {
        // The products of the covariance and G that every dose shares, each rounded as
        // curveVariance and the slope's formula round it, so the variance keeps its bits.
        const Extended G = m_G;
        m_varAGG = m_v.varA * G * G;
        m_twoCovCB = 2 * m_v.covCB;
        m_twoCovCAG = 2 * m_v.covCA * G;
        m_twoCovBAG = 2 * m_v.covBA * G;
        m_twoVarB = 2 * m_v.varB;
        m_fourVarAGG = 4 * m_v.varA * G * G;
        m_fourCovCAG = 4 * m_v.covCA * G;
        m_sixCovBAG = 6 * m_v.covBA * G;
    }

    double mean(double D) const
    {
        return static_cast<double>(static_cast<Extended>(m_c) + m_b * static_cast<Extended>(D)
                                   + m_A * static_cast<Extended>(D) * D);
    }

    // curveVariance(v, G, D), its operations in its order.
    Extended variance(double D) const
    {
        const Extended d = D;
        return m_v.varC + m_v.varB * d * d + m_varAGG * d * d * d * d + m_twoCovCB * d
            + m_twoCovCAG * d * d + m_twoCovBAG * d * d * d;
    }

    double log(double D) const
    {
        const double mu = mean(D);
        if (!(mu > 0))
            return m_X == 0 ? 0 : -kInfinity;
        const double Nmu = m_N * mu;
        const double s2 = static_cast<double>(variance(D));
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
        const double s2 = static_cast<double>(variance(D));
        const double r = s2 > 0 ? mu * mu / s2 : kInfinity;
        if (!std::isfinite(r))
            return (m_X / mu - m_N) * muSlope;
        const Extended d = D;
        const double s2Slope
            = static_cast<double>(m_twoVarB * d + m_fourVarAGG * d * d * d + m_twoCovCB
                                  + m_fourCovCAG * d + m_sixCovBAG * d * d);
        const double rSlope = r * (2 * muSlope / mu - s2Slope / s2);
        const double s = r + Nmu;
        const double alongR = digammaDifference(m_X, r) - std::log1p(Nmu / r) + (Nmu - m_X) / s;
        const double alongMu = r * (m_X - Nmu) / (mu * s);
        return alongR * rSlope + alongMu * muSlope;
    }

    // Where a digamma in double settles the slope's sign at D: that approximate value, whose sign
    // and whose being nonzero are the slope's; elsewhere the slope itself. {value, whether it is
    // the slope}. The approximation differs from the slope only through the digammas (every other
    // term is computed as the slope computes it), by far less than the bound it must exceed.
    std::pair<double, bool> slopeOrSign(double D) const
    {
        const double mu = mean(D);
        if (!(mu > 0) || m_X == 0)
            return {slope(D), true};
        const double muSlope = m_b + 2 * m_A * D;
        const double Nmu = m_N * mu;
        const double s2 = static_cast<double>(variance(D));
        const double r = s2 > 0 ? mu * mu / s2 : kInfinity;
        // The Poisson likelihood and Stirling's side have no digamma to spare; a shape this small
        // may overflow the slope's digamma, which then says so.
        if (!std::isfinite(r) || r > kStirlingShape || !(r > 1e-100))
            return {slope(D), true};
        const Extended d = D;
        const double s2Slope
            = static_cast<double>(m_twoVarB * d + m_fourVarAGG * d * d * d + m_twoCovCB
                                  + m_fourCovCAG * d + m_sixCovBAG * d * d);
        const double rSlope = r * (2 * muSlope / mu - s2Slope / s2);
        const double s = r + Nmu;
        const double psiHigh = digammaInDouble(m_X + r), psiLow = digammaInDouble(r);
        const double difference = psiHigh - psiLow;
        const double logTerm = std::log1p(Nmu / r), countTerm = (Nmu - m_X) / s;
        const double alongR = difference - logTerm + countTerm;
        const double alongMu = r * (m_X - Nmu) / (mu * s);
        const double value = alongR * rSlope + alongMu * muSlope;
        // Each digamma within 1e-12 of its size (it is within 1e-15), the roundings of the sums
        // after it, and a factor 64 to spare.
        constexpr double eps = std::numeric_limits<double>::epsilon();
        const double digammaError = 1e-12 * (std::fabs(psiHigh) + std::fabs(psiLow) + 1);
        const double bound = 64
            * (std::fabs(rSlope)
                   * (digammaError
                      + 4 * eps * (std::fabs(difference) + logTerm + std::fabs(countTerm)))
               + 4 * eps * (std::fabs(alongR * rSlope) + std::fabs(alongMu * muSlope)));
        if (!std::isfinite(value) || !std::isfinite(bound) || !(std::fabs(value) > bound))
            return {slope(D), true};
        return {value, false};
    }

    // The relative tolerance the integrals can reach: 1e-12, or the rounding of the
    // log-likelihood's largest terms where thousands of aberrations make that larger.
    double tolerance(double D) const
    {
        const double mu = mean(D);
        const double s2 = static_cast<double>(variance(D));
        const double r = s2 > 0 ? mu * mu / s2 : 0;
        const double largest = std::fabs(logGamma(m_X + r + 1)) + m_logXFactorial + m_N * mu;
        return std::max(kQuadratureTolerance,
                        16 * std::numeric_limits<double>::epsilon() * largest);
    }

private:
    double m_c, m_b, m_A, m_G;
    CurveCovariance m_v;
    double m_X, m_N, m_logXFactorial;
    Extended m_varAGG = 0, m_twoCovCB = 0, m_twoCovCAG = 0, m_twoCovBAG = 0;
    Extended m_twoVarB = 0, m_fourVarAGG = 0, m_fourCovCAG = 0, m_sixCovBAG = 0;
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

// The posterior as piecewise integrals: panels between the cut below the lowest peak, every dose
// where the likelihood turns (its peaks and the troughs between them) and the cut above the
// highest, each integrated by a Gauss rule of high degree, which on a panel of about a standard
// deviation is exact to rounding; their sum is checked against the adaptive integral split at the
// same doses, and the panels are halved until the two agree.
class PosteriorDistribution
{
public:
    // `splits`: the turning doses within (lo, hi), ascending, the mode among them unless it is an
    // end.
    PosteriorDistribution(const Likelihood &likelihood, double mode, double logPeak, double lo,
                          double hi, const std::vector<double> &splits, double tolerance,
                          double priorMax)
        : m_likelihood(likelihood)
        , m_logPeak(logPeak)
        , m_mode(mode)
        , m_priorMax(priorMax)
    {
        auto density = [this](double D) { return this->density(D); };
        std::vector<double> ends {lo};
        for (double D : splits)
            if (D > ends.back() && D < hi)
                ends.push_back(D);
        ends.push_back(hi);
        double error = 0;
        m_normaliser = 0;
        for (std::size_t i = 0; i + 1 < ends.size(); ++i)
            if (ends[i + 1] > ends[i])
                m_normaliser += boost::math::quadrature::gauss_kronrod<double, 15>::integrate(
                    density, ends[i], ends[i + 1], 12, tolerance, &error);
        for (int panels = 4;; panels *= 2) {
            m_edges.clear();
            for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
                const double a = ends[i], b = ends[i + 1];
                if (!(b > a))
                    continue;
                for (int j = 0; j < panels; ++j)
                    m_edges.push_back(a + (b - a) * j / panels);
            }
            m_edges.push_back(hi);
            // A support that shrank to one dose has no panel to integrate or search.
            if (m_edges.size() < 2)
                throw Error("The posterior's support shrinks to a single dose.");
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

    // P(D > t): 1 below the prior, 0 beyond it. From the smaller side, so a probability close to 1
    // is 1 less the small mass below t, rounded once.
    double probabilityAbove(double t) const
    {
        if (t <= 0)
            return 1;
        if (t >= m_priorMax)
            return 0;
        const double lower = below(t);
        return lower < 0.5 ? 1 - lower : above(t);
    }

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

// Where the likelihood turns on [from, to], and where it is highest. A curve that falls before it
// rises (b < 0) gives two doses of the observed yield and a likelihood with two peaks, either of
// which may be the higher; so every turn is found, not only the one near a first guess.
struct LikelihoodShape
{
    // The doses where the slope changes sign, ascending: the peaks and the troughs between them.
    std::vector<double> turns;
    double mode = 0; // the lowest dose of the highest likelihood
};

// The doses where the curve's mean takes the value y, within (from, to).
void addCurveCrossings(std::vector<double> &points, const CurveInUse &curve, double y, double from,
                       double to)
{
    const Extended c = static_cast<Extended>(curve.c) - y, b = curve.b, A = curve.A;
    std::vector<Extended> roots;
    if (A == 0) {
        if (b != 0)
            roots.push_back(-c / b);
    } else {
        const Extended discriminant = b * b - 4 * A * c;
        if (discriminant >= 0) {
            const Extended root = std::sqrt(discriminant);
            roots.push_back((-b - root) / (2 * A));
            roots.push_back((-b + root) / (2 * A));
        }
        roots.push_back(-b / (2 * A)); // the curve's turn
    }
    for (Extended D : roots)
        if (D > from && D < to)
            points.push_back(static_cast<double>(D));
}

// The scan that brackets every turn: a grid, and the doses near which a peak or a trough lies
// however narrow it is (a grid of 128 points over 100 Gy misses a peak 0.1 Gy wide): the curve's
// doses of the observed yield, its own turn and where it reaches 0, each with points closer and
// closer about it. Between two of these points the likelihood turns at most once.
LikelihoodShape shapeOf(const Likelihood &L, const CurveInUse &curve, std::int64_t X,
                        std::int64_t N, double from, double to, bool signsSuffice = true)
{
    std::vector<double> points;
    for (int i = 0; i <= kGrid; ++i)
        points.push_back(from + (to - from) * i / kGrid);
    std::vector<double> features;
    addCurveCrossings(features, curve, static_cast<double>(X) / static_cast<double>(N), from, to);
    addCurveCrossings(features, curve, 0, from, to);
    // The curve's uncertainty moves a peak off the dose of the yield, towards the curve's turn,
    // so a peak and a trough can lie within one step of the grid there: points closer and closer
    // to each of these doses keep them apart.
    const double step = (to - from) / kGrid;
    for (double D : features) {
        points.push_back(D);
        for (double h = step; h > step * 1e-7; h /= 4)
            for (double near : {D - h, D + h})
                if (near > from && near < to)
                    points.push_back(near);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    LikelihoodShape shape;
    auto slope = [&](double D) { return L.slope(D); };
    // The last point with a slope of either sign: a flat stretch between (no count where the
    // curve is not above 0) turns nowhere. Most points need only the slope's sign; the two about
    // a turn give the root search their slopes.
    struct Point
    {
        double D, s;
        bool exact; // s is the slope, not only of its sign
    };
    std::optional<Point> last;
    for (double D : points) {
        const auto [s, exact] = signsSuffice ? L.slopeOrSign(D) : std::pair {L.slope(D), true};
        if (s == 0)
            continue;
        if (last && (last->s > 0) != (s > 0)) {
            const double a = last->exact ? last->s : L.slope(last->D);
            const double b = exact ? s : L.slope(D);
            shape.turns.push_back(rootIn(slope, last->D, D, a, b));
            last = {D, b, true};
        } else {
            last = {D, s, exact};
        }
    }
    // The highest of the ends, the turns and the points the curve reaches 0 (where a flat top
    // starts); the lowest dose of them where several are as high.
    std::vector<double> candidates {from, to};
    candidates.insert(candidates.end(), shape.turns.begin(), shape.turns.end());
    addCurveCrossings(candidates, curve, 0, from, to);
    std::sort(candidates.begin(), candidates.end());
    double bestValue = -kInfinity;
    for (double D : candidates)
        if (const double value = L.log(D); value > bestValue) {
            bestValue = value;
            shape.mode = D;
        }
    return shape;
}

// The doses of [from, to] where the log-likelihood is at least `level` (a log relative to
// `logPeak`), as the pieces of a set, ascending. Between two neighbouring turns the likelihood is
// monotonic, so each stretch holds one crossing at most.
std::vector<std::pair<double, double>> levelSet(const Likelihood &L, const LikelihoodShape &shape,
                                                double logPeak, double from, double to,
                                                double level)
{
    auto g = [&](double D) { return std::max(L.log(D) - logPeak, -4 * kCut) - level; };
    // The mode among the breaks, so the set at any level up to the peak's holds it.
    std::vector<double> breaks {from};
    for (double D : shape.turns)
        if (D > from && D < to)
            breaks.push_back(D);
    if (shape.mode > from && shape.mode < to)
        breaks.push_back(shape.mode);
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    breaks.push_back(to);
    std::vector<std::pair<double, double>> pieces;
    auto add = [&](double a, double b) {
        if (!pieces.empty() && pieces.back().second == a)
            pieces.back().second = b;
        else
            pieces.push_back({a, b});
    };
    // The end of the set within [a, b], where g changes sign once. Where g is 0 at one end, a
    // flat stretch may reach it (no aberration where the curve is not above 0: the likelihood is
    // 1 all along), and the set's end is where the stretch starts: halving on whether g is 0 or
    // more finds it to the last bit, where a root finder would stop at the end itself.
    auto end = [&](double a, double b, double ga, double gb) {
        if (ga != 0 && gb != 0)
            return rootIn(g, a, b, ga, gb);
        const bool insideAtA = ga >= 0;
        for (int i = 0; i < 1100; ++i) {
            const double mid = a + (b - a) / 2;
            if (!(mid > a && mid < b))
                break;
            ((g(mid) >= 0) == insideAtA ? a : b) = mid;
        }
        return insideAtA ? a : b;
    };
    double a = breaks.front(), ga = g(a);
    for (std::size_t i = 1; i < breaks.size(); ++i) {
        const double b = breaks[i], gb = g(b);
        if (ga >= 0 && gb >= 0)
            add(a, b);
        else if (ga >= 0)
            add(a, end(a, b, ga, gb));
        else if (gb >= 0)
            add(end(a, b, ga, gb), b);
        a = b;
        ga = gb;
    }
    return pieces;
}

// The mass of a set of pieces, as a part of the whole: what lies outside them taken away from 1,
// so a set that holds nearly all keeps its digits.
double massOf(const PosteriorDistribution &P, const std::vector<std::pair<double, double>> &pieces)
{
    if (pieces.empty())
        return 0;
    double outside = P.below(pieces.front().first) + P.above(pieces.back().second);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        outside += P.below(pieces[i + 1].first) - P.below(pieces[i].second);
    return 1 - outside;
}

// Whether the HPD region under a prior to 100 Gy surely ends below D_max, from this posterior's
// own masses, where the likelihood on [D_max, 100] is at most e^highest of the peak (highest < 0):
// the widest prior adds at most (100 - D_max) e^highest to the mass, so if the doses within D_max
// of a density of at least e^(highest + 2) of the peak hold the level with that added mass, and
// half of 1 - level to spare, the widest prior's region lies among them. The margins, a factor
// e^2 in the density and half the mass outside the region, are far beyond the integrals'
// rounding; where they are not met, or their search fails, the caller computes the widest prior's
// posterior, as it would without them.
bool uncutStaysBelow(const Likelihood &L, const LikelihoodShape &shape,
                     const PosteriorDistribution &P, double logPeak, double priorMax, double level,
                     double highest)
{
    constexpr double kDensityMargin = 2;
    if (!(highest + kDensityMargin < 0))
        return false;
    try {
        const std::vector<std::pair<double, double>> held
            = levelSet(L, shape, logPeak, 0, priorMax, highest + kDensityMargin);
        if (held.empty() || !(P.total() > 0))
            return false;
        const double added = (kMaxPriorMax - priorMax) * std::exp(highest) / P.total();
        return massOf(P, held) / (1 + added) >= level + (1 - level) / 2;
    } catch (const std::exception &) {
        return false;
    }
}

// The posterior of settings already checked.
DosePosterior evaluatePosterior(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                                const PosteriorSettings &settings);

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

std::vector<double> posteriorTurns(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                                   double from, double to, bool signsSuffice)
{
    return shapeOf(Likelihood(curve, X, N), curve, X, N, from, to, signsSuffice).turns;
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
    // The Boost calls below throw std::domain_error (toms748_solve given ends of one sign),
    // boost::math::evaluation_error (a root or an integral not found, newton_raphson_iterate's is
    // caught where it is called) and std::overflow_error (digamma); none is the user's to read.
    try {
        return evaluatePosterior(curve, X, N, settings);
    } catch (const Error &) {
        throw;
    } catch (const std::exception &) {
        throw Error("The posterior of this count could not be computed: its likelihood could not "
                    "be evaluated over the prior's doses.");
    }
}

namespace {

DosePosterior evaluatePosterior(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                                const PosteriorSettings &settings)
{
    const double priorMax = settings.priorMax;
    const Likelihood L(curve, X, N);
    DosePosterior out;
    const LikelihoodShape shape = shapeOf(L, curve, X, N, 0, priorMax);
    out.mode = shape.mode;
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

    // The doses of the peak's own height: one, or a flat top where no aberration meets a curve
    // that is not above 0 (the likelihood is 1 there); the mode is its lowest dose.
    const std::vector<std::pair<double, double>> atPeak
        = levelSet(L, shape, out.logPeak, 0, priorMax, 0);
    // A peak too narrow for the search to find its own level again: no figure of it holds.
    if (atPeak.empty())
        throw Error("The posterior's peak could not be resolved.");
    if (X == 0 && out.logPeak == 0) {
        out.mode = atPeak.front().first;
        out.modeAtPriorMax = out.mode == priorMax;
    }

    // Where the density falls to e^-100 of its peak below the lowest peak and above the highest.
    const std::vector<std::pair<double, double>> held
        = levelSet(L, shape, out.logPeak, 0, priorMax, -kCut);
    if (held.empty())
        throw Error("The posterior's peak could not be resolved.");
    const double lo = held.front().first, hi = held.back().second;
    std::vector<double> splits = shape.turns;
    splits.push_back(out.mode);
    std::sort(splits.begin(), splits.end());
    const auto distribution = std::make_shared<const PosteriorDistribution>(
        L, out.mode, out.logPeak, lo, hi, splits, L.tolerance(out.mode), priorMax);
    const PosteriorDistribution &P = *distribution;
    out.distribution = distribution;
    out.normaliser = P.normaliser();
    const auto [mean, variance] = P.meanAndVariance();
    out.mean = mean;
    out.sd = std::sqrt(variance);
    out.median = P.quantile(0.5);
    out.eqLcl = P.quantile((1 - settings.level) / 2);
    out.eqUcl = P.quantile((1 + settings.level) / 2);

    // The HPD region: the doses where the density is at least e^t of its peak, t such that they
    // hold the level; in pieces where the likelihood has peaks apart.
    auto region = [&](double t) { return levelSet(L, shape, out.logPeak, 0, priorMax, t); };
    auto excess = [&](double t) { return massOf(P, region(t)) - settings.level; };
    // The excess and its slope along t: each end of a piece within the prior moves by
    // 1 / (d log L / dD) as t grows, and takes its density's mass with it.
    auto withSlope = [&](double t) {
        const std::vector<std::pair<double, double>> pieces = region(t);
        double slope = 0;
        for (const auto &[l, u] : pieces)
            for (double D : {l, u})
                if (D > 0 && D < priorMax)
                    if (const double s = L.slope(D); s != 0)
                        slope -= P.density(D) / P.total() / std::fabs(s);
        return std::pair {massOf(P, pieces) - settings.level, slope};
    };
    const double excessAtPeak = massOf(P, atPeak) - settings.level;
    if (excessAtPeak >= 0) {
        // A flat top already holds the level: the interval from its lower end.
        const double from = atPeak.front().first;
        out.hpdPieces = {{from, P.quantile(P.below(from) + settings.level)}};
    } else {
        // The excess falls as t rises, so Newton's steps keep a bracket. From the density's level
        // at the equal-tailed limits, which lies close for one peak; where a piece appears or two
        // join, the slope has a kink, and the bracket is bisected instead if the steps stall.
        const double lowest = 1 - kCut;
        const double guess
            = std::clamp(std::max(L.log(out.eqLcl), L.log(out.eqUcl)) - out.logPeak, lowest, 0.0);
        double t = lowest;
        try {
            std::uintmax_t iterations = 100;
            t = boost::math::tools::newton_raphson_iterate(withSlope, guess, lowest, 0.0,
                                                           kNewtonDigits, iterations);
        } catch (const boost::math::evaluation_error &) {
            // The steps found no sign change (the excess's rounding near its root): bisect.
            if (const double atLowest = excess(lowest); atLowest > 0)
                t = rootIn(excess, lowest, 0.0, atLowest, excessAtPeak);
        }
        out.hpdPieces = region(t);
    }
    // A likelihood whose level set the search could not resolve (a spike narrower than the
    // integration's panels) has no region to give.
    if (out.hpdPieces.empty())
        throw Error("The posterior's highest-density region could not be found.");
    out.hpdLcl = out.hpdPieces.front().first;
    out.hpdUcl = out.hpdPieces.back().second;

    // Whether D_max cuts the HPD region off: the region the same likelihood gives under the
    // widest prior reaches beyond it. Only where the likelihood beyond D_max is not negligible: it
    // still rises at D_max, is within e^-100 of the peak there, or the curve reaches the observed
    // yield beyond (a peak there).
    if (!out.modeAtPriorMax && priorMax < kMaxPriorMax) {
        std::vector<double> beyond;
        addCurveCrossings(beyond, curve, static_cast<double>(X) / static_cast<double>(N), priorMax,
                          kMaxPriorMax);
        if (!beyond.empty() || L.slope(priorMax) >= 0 || L.log(priorMax) - out.logPeak >= -kCut) {
            const LikelihoodShape wideShape = shapeOf(L, curve, X, N, priorMax, kMaxPriorMax);
            const double highestBeyond = L.log(wideShape.mode) - out.logPeak;
            if (highestBeyond >= -kCut
                && !(settings.uncutCheck == UncutCheck::Bounded
                     && uncutStaysBelow(L, shape, P, out.logPeak, priorMax, settings.level,
                                        highestBeyond))) {
                PosteriorSettings wide = settings;
                wide.priorMax = kMaxPriorMax;
                wide.thresholds.clear();
                try {
                    const DosePosterior uncut = dosePosterior(curve, X, N, wide);
                    if (uncut.hpdUcl > priorMax)
                        out.hpdUclUncut = uncut.hpdUcl;
                } catch (const Error &) {
                    // Not known: the figures stand without the note.
                }
            }
        }
    }

    for (double t : settings.thresholds)
        out.pAbove.push_back(P.probabilityAbove(t));
    return out;
}

} // namespace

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
            // Each threshold is a column of its own, named by its value.
            if (std::find(thresholds.begin(), thresholds.end(), t) != thresholds.end())
                throw Error("The threshold " + item + " is given more than once.");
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
