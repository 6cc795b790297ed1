/*
 * Tests whether two calibration curves differ and reads the doses both give for a list of yields.
 * Coefficients are held in the order c, b, a throughout; those with no variance in either curve
 * are left out, and the rest are packed into the leading rows of fixed 3 by 3 arrays. The
 * difference and the inverted sum of the covariances give the Wald statistic and its p-value.
 * Notes collect along the way, while unusable input or a singular covariance ends the comparison
 * with an Error.
 */
#include "assessment/curve_comparison.h"

#include "common/errors.h"
#include "common/extended.h"
#include "common/number_format.h"
#include "dose/yield_dose.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <array>
#include <cmath>

namespace orbela {

namespace {

using Matrix = std::array<std::array<Extended, 3>, 3>;

// Rows and columns run c, b, a, matching the coefficient arrays in compareCurves; both must change
// together.
Matrix matrixOf(const CurveFileCovariance &v)
{
    return {{{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}}};
}

// The dose of a yield on the curve as every window reads it (doseOfYield's edge rules): 0 below
// the curve's lowest value, none where the curve never reaches it; the note says which.
std::optional<double> doseOf(const CurveFile &curve, double y, std::vector<std::string> &notes)
{
    // Only the dose is wanted here, so the curve goes in without its covariance.
    const YieldDose read = doseOfYield(curveWithoutCovariance(curve.c, curve.b, curve.a), y);
    const std::string yield = formatGeneral(y);
    if (read.kind == YieldDoseKind::BelowCurve)
        notes.push_back("The yield " + yield
                        + " lies below a curve's lowest value: its dose is 0.");
    else if (read.kind == YieldDoseKind::NotReached)
        notes.push_back("A curve never reaches the yield " + yield + ": no dose.");
    else if (read.kind == YieldDoseKind::LargerRoot)
        notes.push_back(kLargerRootNote);
    // A yield below the curve still returns a dose of 0, whereas one never reached returns none;
    // callers must keep the two apart.
    return read.dose;
}

} // namespace

CurveComparison compareCurves(const CurveFile &curve, const CurveFile &with,
                              const std::vector<double> &yields)
{
    checkCurveFile(curve);
    checkCurveFile(with);
    CurveComparison out;
    const std::array<Extended, 3> first {curve.c, curve.b, curve.a};
    const std::array<Extended, 3> second {with.c, with.b, with.a};
    const Matrix v1 = matrixOf(curve.covariance);
    const Matrix v2 = matrixOf(with.covariance);
    std::vector<int> compared;
    // One curve's variance is enough to include a coefficient. With c fixed in both curves and b
    // and a fitted, compared becomes {1, 2} and n is 2. This also keeps zero diagonals out of the
    // division and the inversion below.
    for (int i = 0; i < 3; ++i)
        if (v1[i][i] + v2[i][i] > 0)
            compared.push_back(i);
    const int n = static_cast<int>(compared.size());
    out.degreesOfFreedom = n;
    std::array<std::optional<double> *, 3> z {&out.zC, &out.zB, &out.zA};
    if (n > 0) {
        // (V1 + V2) over the compared coefficients, inverted by Gauss-Jordan.
        Matrix s {}, inv {};
        std::array<Extended, 3> d {};
        // Index i counts the compared coefficients and compared[i] leads back to c, b or a. A
        // difference of 0.02 with variances 0.0003 and 0.0001 gives z = 0.02 / sqrt(0.0004) = 1.
        for (int i = 0; i < n; ++i) {
            d[i] = first[compared[i]] - second[compared[i]];
            inv[i][i] = 1;
            for (int j = 0; j < n; ++j)
                s[i][j] = v1[compared[i]][compared[j]] + v2[compared[i]][compared[j]];
            *z[compared[i]] = static_cast<double>(d[i] / std::sqrt(s[i][i]));
        }
        // The elimination works on a copy because the pivot check needs the untouched diagonal of
        // s. As work turns into the identity, the same row steps turn inv from the identity into
        // the inverse.
        Matrix work = s;
        for (int col = 0; col < n; ++col) {
            // For s = {{1, 1}, {1, 1}} the first column leaves a second pivot of 0, which fails
            // the check and throws. The negated comparison also catches a NaN pivot.
            const Extended pivot = work[col][col];
            // A pivot lost to rounding against the diagonal: the summed covariance is singular.
            if (!(pivot > 1e-14L * s[col][col]))
                throw Error("The two curves' summed covariance is singular (a coefficient is a "
                            "combination of the "
                            "others): the Wald test cannot be made.");
            for (int j = 0; j < n; ++j) {
                work[col][j] /= pivot;
                inv[col][j] /= pivot;
            }
            for (int row = 0; row < n; ++row) {
                if (row == col)
                    continue;
                // Saved before the inner loop, which overwrites work[row][col] when j reaches col.
                const Extended factor = work[row][col];
                for (int j = 0; j < n; ++j) {
                    work[row][j] -= factor * work[col][j];
                    inv[row][j] -= factor * inv[col][j];
                }
            }
        }
        // With a single compared coefficient this sum is the square of its z.
        Extended t = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                t += d[i] * inv[i][j] * d[j];
        if (!std::isfinite(t) || t < 0)
            throw Error("The two curves' summed covariance gives no Wald statistic.");
        out.waldChiSquare = static_cast<double>(t);
        const boost::math::chi_squared_distribution<double> chi2(n);
        // The complement gives the upper tail directly; 1 minus the lower tail would lose the
        // digits of a very small p-value.
        out.pValue = boost::math::cdf(boost::math::complement(chi2, *out.waldChiSquare));
    } else {
        // The statistic, the p-value and the three z values stay empty here, but the doses below
        // are still read.
        out.notes.push_back(
            "Neither curve gives a coefficient a variance: there is nothing to test.");
    }
    if (curve.covarianceKind == CurveCovarianceKind::StandardErrorsOnly
        || with.covarianceKind == CurveCovarianceKind::StandardErrorsOnly) {
        out.approximate = true;
        out.notes.push_back(
            "A curve given with standard errors only is taken with a diagonal covariance: the "
            "test is then approximate (the coefficients of a fit are correlated).");
    }
    if (curve.assay != with.assay)
        out.notes.push_back("The curves are of different assays (" + curveAssayName(curve.assay)
                            + ", " + curveAssayName(with.assay) + ").");
    // Each yield is checked as its turn comes, and a bad one throws away the whole comparison. The
    // first curve's notes precede the second's, and the same note appears twice where both curves
    // meet the same edge.
    for (double y : yields) {
        if (!std::isfinite(y) || y < 0)
            throw Error("A yield to compare the doses at must be a number of aberrations per cell, "
                        "0 or more.");
        const std::optional<double> dose = doseOf(curve, y, out.notes);
        out.doses.push_back({y, dose, doseOf(with, y, out.notes)});
    }
    return out;
}

} // namespace orbela
