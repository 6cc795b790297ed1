/*
 * Turns table rows into weighted dose and yield rows, fits a quadratic curve to them and measures
 * how well the curve agrees. The path starts in takeFitRows, whose rows go to fitRows. There the
 * weights give the normal sums, the sums give a covariance stored in the FitState, and that
 * covariance with the same weights gives the next coefficients, which in turn give new weights.
 * goodnessOfFit and calibrationCurve take their coefficients as arguments and keep no state, so a
 * caller can pass rounded ones.
 */
#include "calibration/fit.h"

#include "calibration/data_file.h"
#include "common/number_format.h"

#include <cmath>
#include <set>
#include <string>

namespace orbela {

namespace {

// Floating-point arithmetic yields NaN or infinity without stopping, so results are passed through
// here to become exceptions before anything is built on them.
void requireFinite(Extended v)
{
    if (std::isnan(v))
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    if (std::isinf(v))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
}

// A zero divisor is caught before dividing, which keeps 0/0 (invalid operation) apart from x/0
// (division by zero). The check of the quotient then catches an overflow from a tiny divisor.
Extended divide(Extended numerator, Extended denominator)
{
    if (denominator == 0)
        throw FloatingPointError(numerator == 0 ? FloatingPointError::Kind::InvalidOperation
                                                : FloatingPointError::Kind::DivisionByZero);
    const Extended q = numerator / denominator;
    requireFinite(q);
    return q;
}

struct Sums
{
    // Sk is the sum of w D^k over the rows taken. In the order c, b, a the normal matrix has the
    // rows (S0 S1 S2), (S1 S2 S3), (S2 S3 S4).
    Extended S0 = 0, S1 = 0, S2 = 0, S3 = 0, S4 = 0;
};

Sums normalSums(const std::vector<FitRow> &rows)
{
    Sums s;
    for (const FitRow &r : rows) {
        if (!r.taken)
            continue; // adds nothing: its weight is 0
        const Extended D = r.D;
        const Extended w = r.w;
        s.S0 = s.S0 + w;
        s.S1 = D * w + s.S1;
        s.S2 = (D * D) * w + s.S2;
        s.S3 = ((D * D) * D) * w + s.S3;
        s.S4 = (((D * D) * D) * D) * w + s.S4;
    }
    return s;
}

// V = M^-1 by cofactors, stored into the fit state at once.
void invert(const Sums &s, FitState &state)
{
    // The matrix is symmetric, so six cofactors stand for all nine. Doses 0, 1 and 2 with weight 1
    // give sums 3, 3, 5, 9, 17, hence K00 = 5*17 - 9*9 = 4, det = 4 and VarC = 1.
    const Extended K00 = s.S2 * s.S4 - s.S3 * s.S3;
    const Extended K01 = (-s.S1) * s.S4 + s.S2 * s.S3;
    const Extended K02 = s.S1 * s.S3 - s.S2 * s.S2;
    const Extended K11 = s.S0 * s.S4 - s.S2 * s.S2;
    const Extended K12 = (-s.S0) * s.S3 + s.S2 * s.S1;
    const Extended K22 = s.S0 * s.S2 - s.S1 * s.S1;
    Extended det = (s.S0 * s.S2) * s.S4 + (s.S2 * s.S3) * s.S1;
    det = det + (s.S1 * s.S2) * s.S3;
    det = det - (s.S2 * s.S2) * s.S2;
    det = det - (s.S3 * s.S3) * s.S0;
    det = det - (s.S1 * s.S1) * s.S4;
    // A refinement pass may weigh a row whose fitted mean dipped just below zero (a control row of
    // no aberrations sits at c + b 1e-21), which can make its determinant negative; the passes
    // still converge. Only a matrix that cannot be inverted is refused.
    if (!std::isfinite(det) || det == 0)
        throw FitRefused("The calibration data do not determine the curve. Please check the doses, "
                         "aberrations and cells in the table.");
    // All six elements are checked before the first is stored, so an overflow can't leave a mix of
    // two passes in the state.
    const Extended inv = 1 / det;
    const Extended V[] = {K00 * inv, K01 * inv, K02 * inv, K11 * inv, K12 * inv, K22 * inv};
    for (Extended v : V)
        requireFinite(v);
    state.VarC = V[0];
    state.CovCB = V[1];
    state.CovCA = V[2];
    state.VarB = V[3];
    state.CovBA = V[4];
    state.VarA = V[5];
}

Estimate estimate(const std::vector<FitRow> &rows, const FitState &v)
{
    Estimate e;
    for (const FitRow &r : rows) {
        if (!r.taken)
            continue;
        const Extended D = r.D;
        const Extended d2 = D * D;
        // T1, T2 and T3 are the rows of V times (1, D, D^2), weighted; summed against y they give
        // V X'Wy. V must therefore come from the weights the rows hold now.
        const Extended T1 = ((v.CovCB * D + v.VarC) + d2 * v.CovCA) * r.w;
        const Extended T2 = ((v.VarB * D + v.CovCB) + d2 * v.CovBA) * r.w;
        const Extended T3 = ((v.CovBA * D + v.CovCA) + d2 * v.VarA) * r.w;
        e.c = T1 * r.y + e.c;
        e.b = T2 * r.y + e.b;
        e.a = T3 * r.y + e.a;
    }
    requireFinite(e.c);
    requireFinite(e.b);
    requireFinite(e.a);
    return e;
}

// The tolerance is absolute and applies to each coefficient separately, whatever its size.
bool converged(const Estimate &now, const Estimate &before)
{
    const Extended dc = now.c - before.c;
    const Extended db = now.b - before.b;
    const Extended da = now.a - before.a;
    return std::fabs(dc) < kConvergenceTolerance && std::fabs(db) < kConvergenceTolerance
        && std::fabs(da) < kConvergenceTolerance;
}

} // namespace

std::vector<FitRow> takeFitRows(const Grid &table, int rowCount)
{
    std::vector<FitRow> rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 1; r <= rowCount; ++r) {
        FitRow row;
        row.D = toReal(table.cell(0, r));
        row.X = toInteger(table.cell(1, r));
        // The case that matches no branch, a non-zero dose with a zero count, stays untaken with n
        // = 0, and its cells aren't read here.
        if (row.D != 0 && row.X != 0) {
            row.taken = true;
        } else if (row.D == 0 && row.X != 0) {
            row.D = kReplacementValue;
            row.taken = true;
        } else if (row.D == 0 && row.X == 0) {
            row.D = kReplacementValue;
            row.X = kReplacementValue;
            row.taken = true;
        }
        if (row.taken) {
            row.n = toInteger(table.cell(2, r));
            if (row.n == 0)
                throw FitRefused("There are no cells scored in row " + std::to_string(r)
                                 + " of the table. Please enter the number of cells.");
            // In 64 bits: a count above 46340 would overflow a 32-bit square.
            const std::int64_t nn = std::int64_t(row.n) * std::int64_t(row.n);
            // The weight n^2/X is the reciprocal of the Poisson variance of X/n: 25 aberrations in
            // 500 cells give y = 0.05 and w = 10000. A zero dose and count with 1000 cells gives w
            // = 1e27, which all but pins the curve there.
            row.y = row.X / static_cast<Extended>(row.n);
            row.w = 1 / (row.X / static_cast<Extended>(nn));
        }
        rows.push_back(row);
    }
    return rows;
}

FitResult fitRows(std::vector<FitRow> rows, FitState &state)
{
    // Three unknowns need three different doses. Repeated doses count once, and zero doses count
    // as one, since they all hold the same replacement value.
    std::set<Extended> doses;
    for (const FitRow &r : rows)
        if (r.taken)
            doses.insert(r.D);
    if (doses.size() < 3)
        throw FitRefused("At least three different doses with aberrations are needed to fit the "
                         "curve. Please add data for more doses to the table.");

    FitResult result;
    result.firstRow = (!rows.empty() && !rows.front().taken) ? 2 : 1;

    // Initial estimate, from the weights of the observed counts.
    invert(normalSums(rows), state);
    result.estimates.push_back(estimate(rows, state));

    // When the loop runs out, K stays at 31, the estimate pushed by the last pass.
    int K = kMaxRefinementPasses + 1;
    for (int p = 1; p <= kMaxRefinementPasses; ++p) {
        // At the start of pass p the vector holds p estimates. This reference must not be used
        // after the push_back below, which may reallocate.
        const Estimate &current = result.estimates[static_cast<std::size_t>(p - 1)];
        if (p >= 2 && converged(current, result.estimates[static_cast<std::size_t>(p - 2)])) {
            K = p;
            break;
        }
        // Refinement: weights from the means of the previous estimate.
        const Estimate e = current;
        for (FitRow &r : rows) {
            if (!r.taken)
                continue;
            // The Poisson variance of a yield with mean mu is mu/n, so the weight is n/mu: 0.05
            // with 500 cells gives 10000 again. A mean of exactly zero ends the fit with a
            // floating-point error.
            const Extended mu = (e.b * r.D + e.c) + (e.a * r.D) * r.D;
            r.w = divide(1, divide(mu, static_cast<Extended>(r.n)));
        }
        invert(normalSums(rows), state);
        result.estimates.push_back(estimate(rows, state));
    }

    result.K = K;
    result.converged = K <= kMaxRefinementPasses;
    // Estimate K is the last one pushed, so the covariance in the state and the weights in the
    // rows belong to it.
    const Estimate &final = result.estimates[static_cast<std::size_t>(K - 1)];
    result.truncated = {truncateTo14Decimals(final.c), truncateTo14Decimals(final.b),
                        truncateTo14Decimals(final.a)};
    result.rows = std::move(rows);
    return result;
}

// 0.0123456789012345678 scales to 1234567890123.45678 and comes back as 0.01234567890123. The
// check refuses a value so large that scaling overflows.
Extended truncateTo14Decimals(Extended v)
{
    const Extended scaled = v * kTruncationScale;
    requireFinite(scaled);
    return std::trunc(scaled) / kTruncationScale;
}

const std::array<double, 21> &chiSquareCriticalValues()
{
    static const std::array<double, 21> values {
        0,       3.8414,  5.9914,  7.8147,  9.4877,  11.07,   12.5916,
        14.0671, 15.5073, 16.919,  18.307,  19.6752, 21.0261, 22.362,
        23.6848, 24.9958, 26.2962, 27.5871, 28.8693, 30.1435, 31.4104,
    };
    return values;
}

GoodnessOfFit goodnessOfFit(const std::vector<FitRow> &rows, int firstRow, const Grid &table,
                            Extended a, Extended b, Extended c)
{
    GoodnessOfFit result;
    double chiSquare = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        Extended D = rows[i].D;
        Extended X = rows[i].X;
        std::int32_t n = rows[i].n;
        if (!rows[i].taken) {
            // No aberrations at its dose (row 1 left out of the fit counts at dose 0), with the
            // cells it has.
            if (r == 1 && firstRow == 2)
                D = 0;
            X = 0;
            n = toInteger(table.cell(2, r));
        }
        // The yield is rounded to double before it is multiplied by the cells, and the product is
        // rounded again; merging the two steps could change the last digits of chi-square.
        double E = static_cast<double>(((a * D) * D + b * D) + c);
        E = static_cast<double>(static_cast<Extended>(n) * E);
        const Extended difference = X - static_cast<Extended>(E);
        const Extended square = difference * difference;
        double t = 0;
        // An expected count of zero against a non-zero difference still reaches divide and throws.
        // Otherwise 12 aberrations where the curve expects 10 add 2*2/10 = 0.4.
        if (E == 0 && square == 0)
            t = 0; // 0/0: a row that neither the curve nor the data give anything
        else
            t = static_cast<double>(divide(square, static_cast<Extended>(E)));
        result.terms.push_back(t);
        chiSquare
            = static_cast<double>(static_cast<Extended>(chiSquare) + static_cast<Extended>(t));
    }
    result.chiSquare = chiSquare;
    return result;
}

std::vector<ChartPoint> calibrationCurve(Extended a, Extended b, Extended c)
{
    std::vector<ChartPoint> points;
    points.reserve(1000);
    // x is accumulated rather than computed from an index, so each point carries the rounding of
    // the additions before it, and so does the test against 10.
    for (Extended x = 0; x < 10; x = x + 0.01L) {
        const Extended y = (b * x + c) + (a * x) * x;
        points.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
    return points;
}

} // namespace orbela
