#include "assessment/merkle_limits.h"

#include "assessment/bracketed_root.h"
#include "common/number_format.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace orbela {

namespace {

// Polynomials of degree kMaxDegree at most, p[i] of x^i, in fixed arrays: a batch's rows find
// millions of roots, and none needs the heap.
constexpr int kMaxDegree = 8;

// Horner's scheme from the highest non-zero power: the zero powers above it add nothing.
Extended evaluate(const Extended *p, int degree, Extended x)
{
    Extended v = 0;
    for (int i = degree; i >= 0; --i)
        v = v * x + p[i];
    return v;
}

int degreeOf(const Extended *p, int size)
{
    for (int i = size - 1; i >= 0; --i)
        if (p[i] != 0)
            return i;
    return -1;
}

// The roots a search gives: one a stretch between the derivative's roots, and the range's end,
// so 2 degree - 1 at most.
struct Roots
{
    std::array<Extended, 2 * kMaxDegree> x {};
    std::size_t n = 0;
    void push(Extended r) { x[n++] = r; }
    bool empty() const { return n == 0; }
    Extended back() const { return x[n - 1]; }
    const Extended *begin() const { return x.data(); }
    const Extended *end() const { return x.data() + n; }
};

// The root in [lo, hi] of f, which changes sign there, to the last bit of Extended.
template<typename F>
Extended bracketedRoot(F f, Extended lo, Extended hi, Extended flo, Extended fhi)
{
    std::uintmax_t iterations = 200;
    const auto r = toms748Solve(f, lo, hi, flo, fhi, iterations);
    return (r.first + r.second) / 2;
}

bool opposite(Extended x, Extended y)
{
    return (x < 0 && y > 0) || (x > 0 && y < 0);
}

// Every root searched.
struct AllRoots
{
    bool operator()(Extended, Extended) const { return true; }
};

// The real roots in [lo, hi] of p, of `degree` (p[degree] not 0), ascending: the roots of its
// derivative split the range where it is monotonic, one sign change at most in each stretch.
// `wanted(a, b)` false says that the caller drops any root in [a, b]: that stretch's root is not
// searched, and an end of it that is a root may then be given although it is that root (the
// caller drops it too). The derivatives' roots are all searched.
template<typename Wanted>
void rootsOf(const Extended *p, int degree, Extended lo, Extended hi, Roots &roots, Wanted wanted)
{
    if (degree <= 0)
        return;
    if (degree == 1) {
        const Extended x = -p[0] / p[1];
        if (x >= lo && x <= hi)
            roots.push(x);
        return;
    }
    Extended derivative[kMaxDegree];
    for (int i = 1; i <= degree; ++i)
        derivative[i - 1] = static_cast<Extended>(i) * p[i];
    Roots turns;
    rootsOf(derivative, degreeOf(derivative, degree), lo, hi, turns, AllRoots {});
    std::array<Extended, 2 * kMaxDegree + 2> points;
    std::size_t n = 0;
    points[n++] = lo;
    for (Extended x : turns)
        if (x > points[n - 1])
            points[n++] = x;
    if (hi > points[n - 1])
        points[n++] = hi;
    auto f = [&](Extended x) { return evaluate(p, degree, x); };
    Extended fa = f(points[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Extended a = points[i], b = points[i + 1], fb = f(b);
        if (fa == 0) {
            if (roots.empty() || roots.back() != a)
                roots.push(a);
        } else if (opposite(fa, fb) && wanted(a, b)) {
            roots.push(bracketedRoot(f, a, b, fa, fb));
        }
        fa = fb;
    }
    if (fa == 0 && (roots.empty() || roots.back() != points[n - 1]))
        roots.push(points[n - 1]);
}

// The band's crossing of the yield level: Y(D) - yb - sign R s(D), whose zeros are the quartic's
// roots on one side.
struct BandEquation
{
    const CurveInUse &curve;
    Extended R, yb, sign;
    Extended operator()(Extended D) const
    {
        const Extended s2 = curveVariance(curve.covariance, curve.G, D);
        return (static_cast<Extended>(curve.c) + curve.b * D + curve.A * D * D) - yb
            - sign * R * std::sqrt(std::max<Extended>(s2, 0));
    }
};

// Moves a root of the squared equation onto the band equation itself, whose value there is what
// the limit means; a root whose bracket shows no sign change keeps the quartic's value.
Extended polish(const BandEquation &band, Extended root)
{
    Extended step = std::max<Extended>(1, root) * 1e-12L;
    const Extended f0 = band(root);
    if (f0 == 0)
        return root;
    for (int i = 0; i < 10; ++i, step *= 4) {
        const Extended lo = std::max<Extended>(0, root - step), hi = root + step;
        const Extended flo = band(lo), fhi = band(hi);
        if (flo == 0)
            return lo;
        if (fhi == 0)
            return hi;
        if (opposite(flo, fhi))
            return bracketedRoot(band, lo, hi, flo, fhi);
    }
    return root;
}

// The powers of D in the curve's variance s^2(D), covariance already scaled.
std::array<Extended, 5> variancePolynomial(const CurveCovariance &v, Extended G)
{
    return {v.varC, 2 * v.covCB, v.varB + 2 * v.covCA * G, 2 * v.covBA * G, v.varA * G * G};
}

// Every D in [0, kMaxBandDose] where the band (upper: sign -1, lower: sign +1 with Y - R s)
// reaches the yield level yb, ascending.
std::vector<Extended> bandCrossings(const CurveInUse &curve, Extended R, Extended yb,
                                    bool lowerBand)
{
    // (Y - yb)^2 = R^2 s^2, with Y - yb = u0 + u1 D + u2 D^2.
    const Extended u0 = static_cast<Extended>(curve.c) - yb, u1 = curve.b, u2 = curve.A;
    const std::array<Extended, 5> s = variancePolynomial(curve.covariance, curve.G);
    const Extended R2 = R * R;
    const Extended quartic[] {u0 * u0 - R2 * s[0], 2 * u0 * u1 - R2 * s[1],
                              u1 * u1 + 2 * u0 * u2 - R2 * s[2], 2 * u1 * u2 - R2 * s[3],
                              u2 * u2 - R2 * s[4]};
    auto u = [&](Extended D) { return u0 + u1 * D + u2 * D * D; };
    // The lower band meets yb where Y - yb = +R s, the upper band where it is -R s.
    auto dropped = [&](Extended D) { return lowerBand ? u(D) < 0 : u(D) > 0; };
    // Half the quartic's roots are the other band's: a stretch [a, b] (0 <= a) where u keeps the
    // sign that drops its root, by more than any rounding of u can reach, needs no search. u is
    // monotonic there when its vertex lies outside, so its ends bound it; its rounding is below
    // 1e-18 of the size of its terms, far under the margin.
    auto wanted = [&](Extended a, Extended b) {
        if (u2 != 0) {
            const Extended vertex = -u1 / (2 * u2);
            if (vertex >= a - 1e-12L * (1 + std::fabs(a))
                && vertex <= b + 1e-12L * (1 + std::fabs(b)))
                return true;
        }
        const Extended size = std::fabs(u0) + std::fabs(u1) * b + std::fabs(u2) * b * b;
        const Extended margin = 1e-15L * size;
        const Extended ua = u(a), ub = u(b);
        return !(lowerBand ? ua < -margin && ub < -margin : ua > margin && ub > margin);
    };
    const BandEquation band {curve, R, yb, lowerBand ? Extended(1) : Extended(-1)};
    Roots roots;
    rootsOf(quartic, degreeOf(quartic, 5), 0, kMaxBandDose, roots, wanted);
    std::vector<Extended> crossings;
    for (Extended root : roots)
        if (!dropped(root))
            crossings.push_back(polish(band, root));
    return crossings;
}

// --- Crossings to the digits a batch shows -------------------------------------------------------
// A batch shows each limit to 4 decimals. Its crossings are found in double and refined on the
// band equation in Extended, many times faster than the search to the last bit of Extended, and
// within about 1e-15 of its roots. Where a margin far above that cannot show that the search in
// Extended meets the same roots in the same order, keeps and drops the same ones and rounds
// them to the same 4 decimals, the caller makes that search instead.
constexpr double kShownMargin = 1e-9;

double valueOfD(const double *p, int degree, double x)
{
    double v = 0;
    for (int i = degree; i >= 0; --i)
        v = v * x + p[i];
    return v;
}

// The size of the terms, which bounds the rounding of the value.
double sizeOfD(const double *p, int degree, double x)
{
    double v = 0;
    for (int i = degree; i >= 0; --i)
        v = v * std::fabs(x) + std::fabs(p[i]);
    return v;
}

// The roots of p (p[degree] not 0) in (lo, hi), ascending, where p is monotonic between the
// roots of its derivative; false where a stretch's end holds a value within the margin of 0 (the
// search in Extended could read another sign there), or two ends lie within it of each other.
bool rootsInDouble(const double *p, int degree, double lo, double hi, double *roots, int &n)
{
    if (degree <= 0)
        return true;
    if (degree == 1) {
        const double x = -p[0] / p[1];
        const double near = kShownMargin * (1 + std::fabs(x));
        if (!std::isfinite(x) || std::fabs(x - lo) <= near || std::fabs(x - hi) <= near)
            return false;
        if (x > lo && x < hi)
            roots[n++] = x;
        return true;
    }
    double derivative[kMaxDegree];
    for (int i = 1; i <= degree; ++i)
        derivative[i - 1] = i * p[i];
    double points[2 * kMaxDegree + 2];
    points[0] = lo;
    int turns = 0;
    if (!rootsInDouble(derivative, degree - 1, lo, hi, points + 1, turns))
        return false;
    int count = 1 + turns;
    points[count++] = hi;
    double values[2 * kMaxDegree + 2];
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !(points[i] - points[i - 1] > kShownMargin * (1 + std::fabs(points[i]))))
            return false;
        values[i] = valueOfD(p, degree, points[i]);
        if (!(std::fabs(values[i]) > kShownMargin * sizeOfD(p, degree, points[i])))
            return false;
    }
    for (int i = 0; i + 1 < count; ++i) {
        if ((values[i] < 0) == (values[i + 1] < 0))
            continue;
        // Newton's steps kept in the bracket, bisection where one leaves it.
        double a = points[i], b = points[i + 1], x = (a + b) / 2;
        const bool risingAtA = values[i] < 0;
        for (int k = 0; k < 100; ++k) {
            const double fx = valueOfD(p, degree, x);
            if (fx == 0)
                break;
            ((fx < 0) == risingAtA ? a : b) = x;
            const double slope = valueOfD(derivative, degree - 1, x);
            double next = x - fx / slope;
            if (!(next > a && next < b))
                next = (a + b) / 2;
            const bool done = std::fabs(next - x) <= 1e-15 * std::fabs(next) || b - a <= 1e-15 * b;
            x = next;
            if (done)
                break;
        }
        roots[n++] = x;
    }
    return true;
}

// The crossings of bandCrossings(curve, R, yb, lowerBand), appended to `crossings`, to within
// far less than the margin of the search in Extended; false where that cannot be shown.
bool shownBandCrossings(const CurveInUse &curve, Extended R, Extended yb, bool lowerBand,
                        std::vector<Extended> &crossings)
{
    const Extended u0 = static_cast<Extended>(curve.c) - yb, u1 = curve.b, u2 = curve.A;
    const std::array<Extended, 5> s = variancePolynomial(curve.covariance, curve.G);
    const Extended R2 = R * R;
    const Extended quartic[] {u0 * u0 - R2 * s[0], 2 * u0 * u1 - R2 * s[1],
                              u1 * u1 + 2 * u0 * u2 - R2 * s[2], 2 * u1 * u2 - R2 * s[3],
                              u2 * u2 - R2 * s[4]};
    double q[5];
    for (int i = 0; i < 5; ++i)
        q[i] = static_cast<double>(quartic[i]);
    // The same degree in double, and no coefficient beyond it.
    const int degree = degreeOf(quartic, 5);
    int degreeInDouble = 4;
    while (degreeInDouble >= 0 && q[degreeInDouble] == 0)
        --degreeInDouble;
    if (degree != degreeInDouble || !std::isfinite(q[0] + q[1] + q[2] + q[3] + q[4]))
        return false;
    double roots[2 * kMaxDegree];
    int n = 0;
    if (!rootsInDouble(q, degree, 0, kMaxBandDose, roots, n))
        return false;
    const BandEquation band {curve, R, yb, lowerBand ? Extended(1) : Extended(-1)};
    for (int i = 0; i < n; ++i) {
        const Extended r = roots[i];
        const Extended u = u0 + u1 * r + u2 * r * r;
        if (!(std::fabs(u)
              > kShownMargin * (std::fabs(u0) + std::fabs(u1) * r + std::fabs(u2) * r * r)))
            return false;
        if (lowerBand ? u < 0 : u > 0)
            continue;
        // Newton's steps on the band equation itself, whose root the limit is.
        Extended v = r;
        for (int k = 0; k < 3; ++k) {
            const Extended s2 = curveVariance(curve.covariance, curve.G, v);
            if (!(s2 > 0))
                return false;
            const Extended ds2 = s[1] + 2 * s[2] * v + 3 * s[3] * v * v + 4 * s[4] * v * v * v;
            const Extended slope
                = curve.b + 2 * curve.A * v - band.sign * R * ds2 / (2 * std::sqrt(s2));
            v -= band(v) / slope;
        }
        // The band changes sign across v, by more than its rounding, within a step as small as
        // the search in Extended takes first from its own root; and v lies well inside (0, 100).
        const Extended step = std::max<Extended>(1, v) * 1e-12L;
        const Extended scale = std::fabs(static_cast<Extended>(curve.c)) + std::fabs(curve.b) * v
            + std::fabs(curve.A) * v * v + std::fabs(yb)
            + R * std::sqrt(std::fabs(curveVariance(curve.covariance, curve.G, v)));
        const Extended below = band(v - step), above = band(v + step);
        if (!std::isfinite(v) || !(v > kShownMargin) || !(v < kMaxBandDose - kShownMargin)
            || !(std::fabs(v - r) <= kShownMargin * std::max<Extended>(1, r))
            || !opposite(below, above) || !(std::fabs(below) > 1e-15L * scale)
            || !(std::fabs(above) > 1e-15L * scale))
            return false;
        crossings.push_back(v);
    }
    return true;
}

// Whether a crossing rounds to the same 4 decimals anywhere within the margin of it.
bool roundsAlike(Extended v)
{
    const Extended t = v * 10000;
    const Extended fraction = t - std::floor(t);
    return std::fabs(fraction - 0.5L) > 10000 * kShownMargin * std::max<Extended>(1, v) + 1e-9L;
}

// R at `level` with `coefficients` degrees of freedom. It depends on those alone, and a batch's
// rows share the few there are (1 to 3 coefficients at each level of kMerkleLevels): those are
// computed once, every other pair as it comes.
double computedBandFactor(int coefficients, double level)
{
    return static_cast<double>(std::sqrt(boost::math::quantile(
        boost::math::chi_squared_distribution<Extended>(coefficients), Extended(level))));
}

double bandFactorOf(int coefficients, double level)
{
    constexpr int kLevels = static_cast<int>(std::size(kMerkleLevels));
    static const std::array<std::array<double, kLevels>, 3> known = [] {
        std::array<std::array<double, kLevels>, 3> table {};
        for (int k = 1; k <= 3; ++k)
            for (int i = 0; i < kLevels; ++i)
                table[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i)]
                    = computedBandFactor(k, kMerkleLevels[i]);
        return table;
    }();
    if (coefficients >= 1 && coefficients <= 3)
        for (int i = 0; i < kLevels; ++i)
            if (level == kMerkleLevels[i])
                return known[static_cast<std::size_t>(coefficients - 1)]
                            [static_cast<std::size_t>(i)];
    return computedBandFactor(coefficients, level);
}

// The Poisson quantiles of X aberrations behind the yield's limits at `level`, before they are
// divided by the cells: gamma_p_inv(X, (1 - level) / 2) (0 for X = 0) and gamma_p_inv(X + 1,
// (1 + level) / 2). A batch meets the same counts again and again, on every core, so the process
// keeps those of the levels of kMerkleLevels, one slot a count (X modulo the slots), shared by
// the threads under a lock a few slots; a slot is a value computed before for the same count and
// level, so the cache never changes a limit.
std::array<Extended, 2> countQuantiles(std::int64_t aberrations, double level)
{
    auto computed = [&] {
        const Extended X = static_cast<Extended>(aberrations);
        return std::array<Extended, 2> {
            aberrations == 0 ? Extended(0) : boost::math::gamma_p_inv(X, (1 - Extended(level)) / 2),
            boost::math::gamma_p_inv(X + 1, (1 + Extended(level)) / 2)};
    };
    constexpr int kLevels = static_cast<int>(std::size(kMerkleLevels));
    int l = 0;
    while (l < kLevels && level != kMerkleLevels[l])
        ++l;
    if (l == kLevels || aberrations < 0)
        return computed();
    struct Slot
    {
        std::int64_t aberrations = -1;
        std::array<bool, kLevels> known {};
        std::array<std::array<Extended, 2>, kLevels> quantiles {};
    };
    // Each lock on a cache line of its own, so that the threads do not share one.
    struct alignas(64) Lock
    {
        std::mutex mutex;
    };
    constexpr std::int64_t kSlots = 4096;
    constexpr std::size_t kLocks = 64;
    static std::vector<Slot> slots(kSlots);
    static std::array<Lock, kLocks> locks;
    const auto at = static_cast<std::size_t>(aberrations % kSlots);
    const auto which = static_cast<std::size_t>(l);
    std::mutex &mutex = locks[at % kLocks].mutex;
    {
        const std::lock_guard lock(mutex);
        const Slot &slot = slots[at];
        if (slot.aberrations == aberrations && slot.known[which])
            return slot.quantiles[which];
    }
    const std::array<Extended, 2> q = computed(); // outside the lock: it takes microseconds
    const std::lock_guard lock(mutex);
    Slot &slot = slots[at];
    if (slot.aberrations != aberrations)
        slot = Slot {aberrations, {}, {}};
    slot.quantiles[which] = q;
    slot.known[which] = true;
    return q;
}

std::string pieceText(const std::pair<double, double> &piece)
{
    if (piece.second >= kMaxBandDose)
        return "from " + formatNumber(piece.first, 4) + " Gy on";
    return "from " + formatNumber(piece.first, 4) + " to " + formatNumber(piece.second, 4) + " Gy";
}

// "a, b and c".
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

} // namespace

std::vector<Extended> polynomialRoots(const std::vector<Extended> &p, Extended lo, Extended hi)
{
    const int degree = degreeOf(p.data(), static_cast<int>(p.size()));
    if (degree > kMaxDegree)
        throw std::invalid_argument("polynomialRoots: a degree above "
                                    + std::to_string(kMaxDegree));
    Roots roots;
    rootsOf(p.data(), degree, lo, hi, roots, AllRoots {});
    return {roots.begin(), roots.end()};
}

bool varianceGoesNegative(const CurveCovariance &v, Extended G)
{
    const std::array<Extended, 5> s = variancePolynomial(v, G);
    // Beyond the searched range the highest non-zero power decides.
    for (int i = 4; i >= 0; --i) {
        if (s[static_cast<std::size_t>(i)] != 0) {
            if (s[static_cast<std::size_t>(i)] < 0)
                return true;
            break;
        }
    }
    auto negative = [&](Extended D) {
        Extended size = 0, power = 1;
        for (Extended term : s) {
            size += std::fabs(term * power);
            power *= D;
        }
        return curveVariance(v, G, D) < -1e-12L * size;
    };
    const Extended derivative[] {s[1], 2 * s[2], 3 * s[3], 4 * s[4]};
    if (negative(0) || negative(kMaxBandDose))
        return true;
    Roots turns;
    rootsOf(derivative, degreeOf(derivative, 4), 0, kMaxBandDose, turns, AllRoots {});
    for (Extended D : turns)
        if (negative(D))
            return true;
    return false;
}

std::string merklePiecesNote(const MerkleLimits &m)
{
    if (m.pieces.size() < 2)
        return {};
    std::vector<std::string> pieces, gaps;
    for (std::size_t i = 0; i < m.pieces.size(); ++i) {
        pieces.push_back(pieceText(m.pieces[i]));
        if (i > 0)
            gaps.push_back(pieceText({m.pieces[i - 1].second, m.pieces[i].first}));
    }
    return "The curve's band allows the doses " + listed(pieces) + " (Merkle "
        + formatNumber(m.level * 100, 0)
        + " %): the curve is too uncertain here for one interval. The limits are the lowest and "
          "the highest of these doses; the doses "
        + listed(gaps) + " lie between them but outside the set.";
}

MerkleLimits merkleLimits(const CurveInUse &curve, double level, std::int64_t aberrations,
                          std::int64_t cells, int coefficients, bool refused,
                          std::vector<std::string> &messages, std::vector<std::string> &notes,
                          MerklePrecision precision)
{
    const Extended N = static_cast<Extended>(cells);
    const std::array<Extended, 2> q = countQuantiles(aberrations, level);
    const double yieldLcl = aberrations == 0 ? 0.0 : static_cast<double>(q[0] / N);
    const double yieldUcl = static_cast<double>(q[1] / N);
    return merkleLimitsOfYields(curve, level, yieldLcl, yieldUcl, coefficients, refused, messages,
                                notes, precision);
}

MerkleLimits merkleLimitsOfYields(const CurveInUse &curve, double level, double yieldLcl,
                                  double yieldUcl, int coefficients, bool refused,
                                  std::vector<std::string> &messages,
                                  std::vector<std::string> &notes, MerklePrecision precision)
{
    MerkleLimits m;
    m.level = level;
    m.coefficients = coefficients;
    m.yieldLcl = yieldLcl;
    m.yieldUcl = yieldUcl;
    if (refused || coefficients == 0) {
        m.refused = true;
        return m;
    }
    m.bandFactor = bandFactorOf(coefficients, level);
    const Extended R = m.bandFactor;
    const Extended yL = m.yieldLcl, yU = m.yieldUcl;
    auto band = [&](Extended D, Extended sign) {
        const Extended s2 = curveVariance(curve.covariance, curve.G, D);
        return (static_cast<Extended>(curve.c) + curve.b * D + curve.A * D * D)
            + sign * R * std::sqrt(std::max<Extended>(s2, 0));
    };
    // The set changes only where a band crosses a limit: between two crossings it holds all
    // doses or none. The upper band must reach yL, the lower band must not pass yU.
    std::vector<Extended> points {0, static_cast<Extended>(kMaxBandDose)};
    bool shown = precision == MerklePrecision::ShownDigits
        && shownBandCrossings(curve, R, yL, false, points)
        && shownBandCrossings(curve, R, yU, true, points);
    if (shown) {
        // The same order and no two alike, the same side of yL and yU between them, the same
        // 4 decimals: what the search in Extended shows.
        std::vector<Extended> sorted = points;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; shown && i + 1 < sorted.size(); ++i) {
            const Extended mid = (sorted[i] + sorted[i + 1]) / 2;
            const Extended scale = std::fabs(static_cast<Extended>(curve.c))
                + std::fabs(curve.b) * mid + std::fabs(curve.A) * mid * mid
                + R * std::sqrt(std::fabs(curveVariance(curve.covariance, curve.G, mid)))
                + std::fabs(yL) + std::fabs(yU);
            shown = sorted[i + 1] - sorted[i] > kShownMargin * (1 + sorted[i + 1])
                && std::fabs(band(mid, 1) - yL) > kShownMargin * scale
                && std::fabs(band(mid, -1) - yU) > kShownMargin * scale;
        }
        for (std::size_t i = 2; shown && i < points.size(); ++i)
            shown = roundsAlike(points[i]);
    }
    if (!shown) {
        points = {0, static_cast<Extended>(kMaxBandDose)};
        for (Extended D : bandCrossings(curve, R, yL, false))
            points.push_back(D);
        for (Extended D : bandCrossings(curve, R, yU, true))
            points.push_back(D);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    bool upperReachesYL = false;
    std::vector<std::pair<Extended, Extended>> pieces;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Extended mid = (points[i] + points[i + 1]) / 2;
        const bool reaches = band(mid, 1) >= yL;
        upperReachesYL = upperReachesYL || reaches;
        if (!(reaches && band(mid, -1) <= yU))
            continue;
        if (!pieces.empty() && pieces.back().second == points[i])
            pieces.back().second = points[i + 1];
        else
            pieces.push_back({points[i], points[i + 1]});
    }
    for (const auto &[from, to] : pieces)
        m.pieces.push_back({static_cast<double>(from), static_cast<double>(to)});
    const std::string levelText = formatNumber(level * 100, 0) + " %).";
    if (m.pieces.empty()) {
        messages.push_back((upperReachesYL ? kUncEmptySetMessage : kUncNoLowerMessage) + levelText);
        return m;
    }
    // The limits bound the whole set: a piece that leaves out the estimate is no interval of it.
    m.doseLcl = m.pieces.front().first;
    if (m.pieces.back().second < kMaxBandDose)
        m.doseUcl = m.pieces.back().second;
    else
        messages.push_back(kUncNoUpperMessage + levelText);
    if (m.pieces.size() > 1)
        notes.push_back(merklePiecesNote(m));
    return m;
}

} // namespace orbela
