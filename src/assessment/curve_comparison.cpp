#include "assessment/curve_comparison.h"

#include "assessment/curve_dose.h"
#include "common/errors.h"
#include "common/extended.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <array>
#include <cmath>

namespace orbela {

namespace {

using Matrix = std::array<std::array<Extended, 3>, 3>;

Matrix matrixOf(const CurveFileCovariance &v)
{
    return {{{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}}};
}

// The dose of a yield on the curve; none below the curve's lowest yield or where it gives none.
std::optional<double> doseOf(const CurveFile &curve, double y)
{
    if (yieldBelowCurve(y, curve.c, curve.b, curve.a))
        return std::nullopt;
    const std::optional<double> dose = curveDose(y, curve.c, curve.b, curve.a);
    if (!dose || !std::isfinite(*dose) || *dose < 0)
        return std::nullopt;
    return dose;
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
        for (int i = 0; i < n; ++i) {
            d[i] = first[compared[i]] - second[compared[i]];
            inv[i][i] = 1;
            for (int j = 0; j < n; ++j)
                s[i][j] = v1[compared[i]][compared[j]] + v2[compared[i]][compared[j]];
            *z[compared[i]] = static_cast<double>(d[i] / std::sqrt(s[i][i]));
        }
        Matrix work = s;
        for (int col = 0; col < n; ++col) {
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
                const Extended factor = work[row][col];
                for (int j = 0; j < n; ++j) {
                    work[row][j] -= factor * work[col][j];
                    inv[row][j] -= factor * inv[col][j];
                }
            }
        }
        Extended t = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                t += d[i] * inv[i][j] * d[j];
        if (!std::isfinite(t) || t < 0)
            throw Error("The two curves' summed covariance gives no Wald statistic.");
        out.waldChiSquare = static_cast<double>(t);
        const boost::math::chi_squared_distribution<double> chi2(n);
        out.pValue = boost::math::cdf(boost::math::complement(chi2, *out.waldChiSquare));
    } else {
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
    for (double y : yields) {
        if (!std::isfinite(y) || y < 0)
            throw Error("A yield to compare the doses at must be a number of aberrations per cell, "
                        "0 or more.");
        out.doses.push_back({y, doseOf(curve, y), doseOf(with, y)});
    }
    return out;
}

} // namespace orbela
