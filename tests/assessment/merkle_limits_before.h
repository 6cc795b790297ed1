#pragma once

// Merkle's limits as orbela computed them before their roots were searched without the heap and
// through toms748Solve: vectors and Boost's toms748_solve itself. Kept unchanged as the
// reference that the faster search must equal to the last bit (merkle_limits_test.cpp).

#include "assessment/merkle_limits.h"
#include "common/number_format.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace orbela::before {

std::vector<Extended> polynomialRoots(const std::vector<Extended> &p, Extended lo, Extended hi);

inline Extended evaluate(const std::vector<Extended> &p, Extended x)
{
    Extended v = 0;
    for (std::size_t i = p.size(); i-- > 0;)
        v = v * x + p[i];
    return v;
}

inline int degreeOf(const std::vector<Extended> &p)
{
    for (int i = static_cast<int>(p.size()) - 1; i >= 0; --i)
        if (p[static_cast<std::size_t>(i)] != 0)
            return i;
    return -1;
}

// The root in [lo, hi] of f, which changes sign there, to the last bit of Extended.
template<typename F>
Extended bracketedRoot(F f, Extended lo, Extended hi, Extended flo, Extended fhi)
{
    std::uintmax_t iterations = 200;
    const auto r = boost::math::tools::toms748_solve(
        f, lo, hi, flo, fhi, boost::math::tools::eps_tolerance<Extended>(), iterations);
    return (r.first + r.second) / 2;
}

inline bool opposite(Extended x, Extended y)
{
    return (x < 0 && y > 0) || (x > 0 && y < 0);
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
inline Extended polish(const BandEquation &band, Extended root)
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
inline std::array<Extended, 5> variancePolynomial(const CurveCovariance &v, Extended G)
{
    return {v.varC, 2 * v.covCB, v.varB + 2 * v.covCA * G, 2 * v.covBA * G, v.varA * G * G};
}

// Every D in [0, kMaxBandDose] where the band (upper: sign -1, lower: sign +1 with Y - R s)
// reaches the yield level yb, ascending.
inline std::vector<Extended> bandCrossings(const CurveInUse &curve, Extended R, Extended yb,
                                           bool lowerBand)
{
    // (Y - yb)^2 = R^2 s^2, with Y - yb = u0 + u1 D + u2 D^2.
    const Extended u0 = static_cast<Extended>(curve.c) - yb, u1 = curve.b, u2 = curve.A;
    const std::array<Extended, 5> s = variancePolynomial(curve.covariance, curve.G);
    const Extended R2 = R * R;
    const std::vector<Extended> quartic {u0 * u0 - R2 * s[0], 2 * u0 * u1 - R2 * s[1],
                                         u1 * u1 + 2 * u0 * u2 - R2 * s[2], 2 * u1 * u2 - R2 * s[3],
                                         u2 * u2 - R2 * s[4]};
    const BandEquation band {curve, R, yb, lowerBand ? Extended(1) : Extended(-1)};
    std::vector<Extended> crossings;
    for (Extended root : before::polynomialRoots(quartic, 0, kMaxBandDose)) {
        const Extended u = u0 + u1 * root + u2 * root * root;
        // The lower band meets yb where Y - yb = +R s, the upper band where it is -R s.
        if (lowerBand ? u < 0 : u > 0)
            continue;
        crossings.push_back(polish(band, root));
    }
    return crossings;
}

inline std::vector<Extended> polynomialRoots(const std::vector<Extended> &p, Extended lo,
                                             Extended hi)
{
    const int degree = degreeOf(p);
    std::vector<Extended> roots;
    if (degree <= 0)
        return roots;
    if (degree == 1) {
        const Extended x = -p[0] / p[1];
        if (x >= lo && x <= hi)
            roots.push_back(x);
        return roots;
    }
    // Between the derivative's roots the polynomial is monotonic: one sign change at most.
    std::vector<Extended> derivative;
    for (int i = 1; i <= degree; ++i)
        derivative.push_back(static_cast<Extended>(i) * p[static_cast<std::size_t>(i)]);
    std::vector<Extended> points {lo};
    for (Extended x : before::polynomialRoots(derivative, lo, hi))
        if (x > points.back())
            points.push_back(x);
    if (hi > points.back())
        points.push_back(hi);
    auto f = [&](Extended x) { return evaluate(p, x); };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Extended a = points[i], b = points[i + 1], fa = f(a), fb = f(b);
        if (fa == 0) {
            if (roots.empty() || roots.back() != a)
                roots.push_back(a);
        } else if (opposite(fa, fb)) {
            roots.push_back(bracketedRoot(f, a, b, fa, fb));
        }
    }
    if (f(points.back()) == 0 && (roots.empty() || roots.back() != points.back()))
        roots.push_back(points.back());
    return roots;
}

inline MerkleLimits merkleLimitsOfYields(const CurveInUse &curve, double level, double yieldLcl,
                                         double yieldUcl, int coefficients, bool refused,
                                         std::vector<std::string> &messages,
                                         std::vector<std::string> &notes)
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
    m.bandFactor = static_cast<double>(std::sqrt(boost::math::quantile(
        boost::math::chi_squared_distribution<Extended>(coefficients), Extended(level))));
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
    for (Extended D : before::bandCrossings(curve, R, yL, false))
        points.push_back(D);
    for (Extended D : before::bandCrossings(curve, R, yU, true))
        points.push_back(D);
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

inline MerkleLimits merkleLimits(const CurveInUse &curve, double level, std::int64_t aberrations,
                                 std::int64_t cells, int coefficients, bool refused,
                                 std::vector<std::string> &messages,
                                 std::vector<std::string> &notes)
{
    const Extended X = static_cast<Extended>(aberrations);
    const Extended N = static_cast<Extended>(cells);
    const double yieldLcl = X == 0
        ? 0.0
        : static_cast<double>(boost::math::gamma_p_inv(X, (1 - Extended(level)) / 2) / N);
    const double yieldUcl
        = static_cast<double>(boost::math::gamma_p_inv(X + 1, (1 + Extended(level)) / 2) / N);
    return before::merkleLimitsOfYields(curve, level, yieldLcl, yieldUcl, coefficients, refused,
                                        messages, notes);
}

} // namespace orbela::before
