// Merkle's limits through the faster root search against the search as it was (vectors and
// Boost's toms748_solve, merkle_limits_before.h), and toms748Solve against Boost's: both to the
// last bit, over random and edge curves, covariances, counts and brackets. Every digit a window or
// a batch shows comes from these values, so equal bits are what no digit moving means.
#include "assessment/bracketed_root.h"
#include "assessment/merkle_limits.h"
#include "common/number_format.h"
#include "merkle_limits_before.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orbela {
namespace {

std::string described(const std::vector<Extended> &values)
{
    std::ostringstream out;
    out.precision(21);
    for (Extended v : values)
        out << v << ' ';
    return out.str();
}

// The search of one bracket: toms748Solve and Boost's, their brackets and iteration counts, or
// the message of the error both throw.
template<typename F>
void expectSameSearch(F f, Extended a, Extended b, std::uintmax_t maxIter, int &differing,
                      std::string &first)
{
    const Extended fa = a < b ? f(a) : 0, fb = a < b ? f(b) : 0;
    std::uintmax_t ours = maxIter, theirs = maxIter;
    std::string oursError, theirsError;
    std::pair<Extended, Extended> r1 {}, r2 {};
    try {
        r1 = toms748Solve(f, a, b, fa, fb, ours);
    } catch (const std::domain_error &e) {
        oursError = e.what();
    }
    try {
        r2 = boost::math::tools::toms748_solve(
            f, a, b, fa, fb, boost::math::tools::eps_tolerance<Extended>(), theirs);
    } catch (const std::domain_error &e) {
        theirsError = e.what();
    }
    const bool same
        = oursError == theirsError && (!oursError.empty() || (r1 == r2 && ours == theirs));
    if (!same && differing++ == 0)
        first = "bracket " + described({a, b, r1.first, r1.second, r2.first, r2.second}) + oursError
            + " / " + theirsError;
}

TEST(Toms748Solve, TheSameBracketsAsBoostToTheLastBit)
{
    std::mt19937_64 random(748);
    std::uniform_real_distribution<double> unit(-1, 1);
    int differing = 0, searches = 0;
    std::string first;
    for (int i = 0; i < 8000; ++i) {
        // A random polynomial of degree 1 to 5 through a sign change, and the band's kind of
        // function: a parabola less a square root of a quartic.
        std::vector<Extended> p(static_cast<std::size_t>(2 + i % 5));
        for (Extended &c : p)
            c = unit(random) * std::pow(10.0, 3 * unit(random));
        auto poly = [&](Extended x) {
            Extended v = 0;
            for (std::size_t k = p.size(); k-- > 0;)
                v = v * x + p[k];
            return v;
        };
        const Extended c0 = 0.05 * unit(random), s0 = std::fabs(unit(random)) * 1e-3;
        auto band = [&](Extended x) {
            return c0 + 0.02L * x + 0.06L * x * x - 1.5L * std::sqrt(s0 + 1e-4L * x * x * x * x);
        };
        Extended a = 10 * unit(random), b = a + std::fabs(10 * unit(random)) + 1e-9L;
        for (int k = 0; k < 3; ++k) {
            // Narrow brackets as the polish takes, and one cut short (few iterations).
            const Extended lo = k == 1 ? a + (b - a) * 0.49L : a,
                           hi = k == 1 ? a + (b - a) * 0.51L : b;
            const std::uintmax_t iterations = k == 2 ? 3 : 200;
            if ((poly(lo) < 0) != (poly(hi) < 0)) {
                ++searches;
                expectSameSearch(poly, lo, hi, iterations, differing, first);
            }
            if ((band(lo) < 0) != (band(hi) < 0)) {
                ++searches;
                expectSameSearch(band, lo, hi, iterations, differing, first);
            }
        }
    }
    // Edges: a root at an end, an end already within the tolerance, brackets out of order or
    // without a sign change (both throw the same error), no iteration at all.
    auto line = [](Extended x) { return x - 1; };
    for (const auto &[a, b, n] : std::vector<std::tuple<Extended, Extended, std::uintmax_t>> {
             {1, 2, 200}, {0, 1, 200}, {1, 1 + 1e-19L, 200}, {2, 0, 200}, {2, 3, 200}, {0, 3, 0}}) {
        ++searches;
        expectSameSearch(line, a, b, n, differing, first);
    }
    EXPECT_GT(searches, 4000); // of 48 000 brackets, those with a sign change
    EXPECT_EQ(differing, 0) << first;
}

TEST(PolynomialRoots, TheRootsOfTheSearchAsItWas)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(-1, 1);
    int differing = 0, found = 0;
    std::string first;
    for (int i = 0; i < 3000; ++i) {
        // Degrees 0 to 8, some from chosen roots (many in the range), some with zero powers on
        // top, and ranges that start at a root.
        const int degree = i % 9;
        std::vector<Extended> p {1};
        if (i % 3 == 0) {
            for (int k = 0; k < degree; ++k) {
                const Extended r = 5 + 5 * unit(random);
                std::vector<Extended> q(p.size() + 1, 0);
                for (std::size_t j = 0; j < p.size(); ++j) {
                    q[j + 1] += p[j];
                    q[j] -= r * p[j];
                }
                p = q;
            }
        } else {
            p.assign(static_cast<std::size_t>(degree + 1), 0);
            for (Extended &c : p)
                c = unit(random) * std::pow(10.0, 2 * unit(random));
        }
        if (i % 7 == 0)
            p.push_back(0);
        const Extended lo = i % 11 == 0 ? 0 : 10 * unit(random);
        const Extended hi = lo + 20 * std::fabs(unit(random));
        const std::vector<Extended> ours = polynomialRoots(p, lo, hi);
        const std::vector<Extended> theirs = before::polynomialRoots(p, lo, hi);
        found += static_cast<int>(theirs.size());
        if (ours != theirs && differing++ == 0)
            first = described(p) + ": " + described(ours) + "/ " + described(theirs);
    }
    EXPECT_GT(found, 2000);
    EXPECT_EQ(differing, 0) << first;
    EXPECT_THROW(polynomialRoots(std::vector<Extended>(10, 1), 0, 1), std::invalid_argument);
}

// Everything merkleLimits gives, to the last bit, with what it says.
std::string differenceOf(const MerkleLimits &x, const MerkleLimits &y,
                         const std::vector<std::string> &xSaid,
                         const std::vector<std::string> &ySaid)
{
    if (x.bandFactor != y.bandFactor || x.yieldLcl != y.yieldLcl || x.yieldUcl != y.yieldUcl)
        return "band factor or yield limits";
    if (x.pieces != y.pieces)
        return "pieces";
    if (x.doseLcl != y.doseLcl || x.doseUcl != y.doseUcl || x.refused != y.refused)
        return "limits";
    if (xSaid != ySaid)
        return "messages or notes";
    return "";
}

// Rising curves as fits give, lines, curves that dip or turn down, protracted ones; covariances
// L L' of a random scale, a coefficient without variance now and then (wide ones make the sets in
// pieces and without an upper limit). `coefficients` counts those with a variance.
CurveInUse randomCurve(std::mt19937_64 &random, int i, int &coefficients)
{
    std::uniform_real_distribution<double> unit(0, 1);
    CurveInUse curve;
    curve.c = i % 13 == 0 ? 0 : 0.01 * unit(random);
    curve.b = i % 5 == 0 ? -0.01 * unit(random) : 0.1 * unit(random);
    curve.A = i % 7 == 0 ? 0 : i % 17 == 0 ? -0.002 * unit(random) : 0.1 * unit(random);
    curve.G = i % 4 == 0 ? 0.2 + 0.8 * unit(random) : 1;
    Extended L[3][3] {};
    const Extended scale = std::pow(10.0, -9 + 7 * unit(random));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c <= r; ++c)
            L[r][c] = (c == r ? 0.2 + unit(random) : 2 * unit(random) - 1) * std::sqrt(scale);
    const int without = i % 6 == 0 ? i / 6 % 3 : -1;
    if (without >= 0)
        for (int c = 0; c < 3; ++c)
            L[without][c] = 0;
    auto v = [&](int r, int c) {
        Extended s = 0;
        for (int k = 0; k < 3; ++k)
            s += L[r][k] * L[c][k];
        return s;
    };
    curve.covariance = {v(0, 0), v(0, 1), v(0, 2), v(1, 1), v(1, 2), v(2, 2)};
    coefficients = without >= 0 ? 2 : 3 - (i % 10 == 0);
    return curve;
}

// No aberration, a few, hundreds, thousands (k = 0 to 3); cells from one to 100 000.
std::pair<std::int64_t, std::int64_t> randomCount(std::mt19937_64 &random, int k)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double most[] = {0, 10, 600, 20000};
    return {static_cast<std::int64_t>(most[k] * unit(random)),
            1 + static_cast<std::int64_t>(std::pow(10.0, 5 * unit(random)))};
}

TEST(MerkleLimits, TheLimitsOfTheSearchAsItWasOverRandomCurvesAndCounts)
{
    std::mt19937_64 random(1983);
    int differing = 0, limits = 0, inPieces = 0, open = 0;
    std::string first;
    for (int i = 0; i < 1500; ++i) {
        int coefficients = 0;
        const CurveInUse curve = randomCurve(random, i, coefficients);
        for (int k = 0; k < 4; ++k) {
            const auto [X, N] = randomCount(random, k);
            // The window's levels (their quantiles kept) and another one.
            for (double level : {0.83, 0.95, 0.9}) {
                const bool refused = i % 50 == 0;
                std::vector<std::string> ourSaid, theirSaid;
                const MerkleLimits ours
                    = merkleLimits(curve, level, X, N, coefficients, refused, ourSaid, ourSaid);
                const MerkleLimits theirs = before::merkleLimits(curve, level, X, N, coefficients,
                                                                 refused, theirSaid, theirSaid);
                // The same count again: from the quantiles kept.
                std::vector<std::string> againSaid;
                const MerkleLimits again
                    = merkleLimits(curve, level, X, N, coefficients, refused, againSaid, againSaid);
                ++limits;
                inPieces += theirs.pieces.size() > 1;
                open += !theirs.doseUcl && !theirs.pieces.empty();
                std::string why = differenceOf(ours, theirs, ourSaid, theirSaid);
                if (why.empty())
                    why = differenceOf(again, theirs, againSaid, theirSaid);
                if (!why.empty() && differing++ == 0)
                    first = why + " at curve " + std::to_string(i) + ", X " + std::to_string(X)
                        + ", N " + std::to_string(N) + ", level " + std::to_string(level);
            }
        }
    }
    // The cases that matter were met: sets in pieces and sets without an upper limit.
    EXPECT_GT(inPieces, 20);
    EXPECT_GT(open, 20);
    EXPECT_EQ(differing, 0) << first << " (" << differing << " of " << limits << ")";
}

// What a batch shows of the limits: their texts to 4 decimals, the pieces' too, and what is said.
std::string shownOf(const MerkleLimits &m, const std::vector<std::string> &said)
{
    auto text = [](const std::optional<double> &v) { return v ? formatNumber(*v, 4) : "none"; };
    std::string shown = text(m.doseLcl) + " " + text(m.doseUcl) + " "
        + formatNumber(m.bandFactor, 17) + " " + formatNumber(m.yieldLcl, 17) + " "
        + formatNumber(m.yieldUcl, 17) + (m.refused ? " refused" : "");
    for (const auto &[from, to] : m.pieces)
        shown += " [" + formatNumber(from, 4) + ", " + formatNumber(to, 4) + "]";
    for (const std::string &s : said)
        shown += " | " + s;
    return shown;
}

TEST(MerkleLimits, ToTheDigitsABatchShowsAsTheFullSearchShowsThem)
{
    // The random curves and counts, and the same curves stretched along the dose so that a limit
    // lands on a tie of its 4 decimals (x.xxxx5): there the faster search must leave the rounding
    // to the full one. A curve c + b D + A D^2 read at D = k D' has the limits of D' times 1 / k.
    std::mt19937_64 random(2024);
    int differing = 0, limits = 0, ties = 0;
    std::string first;
    for (int i = 0; i < 1500; ++i) {
        int coefficients = 0;
        CurveInUse curve = randomCurve(random, i, coefficients);
        for (int k = 0; k < 4; ++k) {
            const auto [X, N] = randomCount(random, k);
            for (double level : {0.83, 0.95}) {
                for (int stretched = 0; stretched < 2; ++stretched) {
                    CurveInUse used = curve;
                    if (stretched) {
                        std::vector<std::string> said;
                        const MerkleLimits m
                            = merkleLimits(curve, level, X, N, coefficients, false, said, said);
                        if (!m.doseLcl || *m.doseLcl <= 0.01 || *m.doseLcl > 50)
                            continue;
                        const Extended tie = (std::floor(*m.doseLcl * 10000) + 0.5L) / 10000;
                        const Extended f = *m.doseLcl / tie; // D = f D'
                        used.b = static_cast<double>(curve.b * f);
                        used.A = static_cast<double>(curve.A * f * f);
                        CurveCovariance &v = used.covariance;
                        v.covCB *= f;
                        v.varB *= f * f;
                        v.covCA *= f * f;
                        v.covBA *= f * f * f;
                        v.varA *= f * f * f * f;
                        ++ties;
                    }
                    std::vector<std::string> fullSaid, shownSaid;
                    const MerkleLimits full
                        = merkleLimits(used, level, X, N, coefficients, false, fullSaid, fullSaid);
                    const MerkleLimits shown
                        = merkleLimits(used, level, X, N, coefficients, false, shownSaid, shownSaid,
                                       MerklePrecision::ShownDigits);
                    ++limits;
                    const std::string a = shownOf(full, fullSaid), b = shownOf(shown, shownSaid);
                    // And the values themselves no further apart than rounding.
                    const bool close = full.pieces.size() == shown.pieces.size()
                        && std::equal(full.pieces.begin(), full.pieces.end(), shown.pieces.begin(),
                                      [](const auto &x, const auto &y) {
                                          return std::fabs(x.first - y.first)
                                              <= 1e-12 * (1 + x.first)
                                              && std::fabs(x.second - y.second)
                                              <= 1e-12 * (1 + x.second);
                                      });
                    if ((a != b || !close) && differing++ == 0)
                        first = a + "\n   against " + b;
                }
            }
        }
    }
    EXPECT_GT(ties, 1000);
    EXPECT_EQ(differing, 0) << first << " (" << differing << " of " << limits << ")";
}

} // namespace
} // namespace orbela
