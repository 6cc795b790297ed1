/*
 * Propagates a calibration curve's covariance to the curve's value at a dose and to the dose read
 * from a yield. doseGradient supplies the derivatives that curveDoseVariance combines with the
 * covariance, so both must keep the order c, b, a. The yield's own derivative, g[3], is left out
 * of that sum.
 */
#include "assessment/curve_dose.h"

#include <cmath>

namespace orbela {

Extended curveVariance(const CurveCovariance &v, Extended G, Extended D)
{
    return v.varC + v.varB * D * D + v.varA * G * G * D * D * D * D + 2 * v.covCB * D
        + 2 * v.covCA * G * D * D + 2 * v.covBA * G * D * D * D;
}

std::optional<DoseGradient> doseGradient(double c, double b, double A, double G, double y)
{
    const Extended cc = c, bb = b, AA = A, GG = G, yy = y;
    DoseGradient g;
    if (AA == 0) {
        if (bb == 0)
            return std::nullopt;
        const Extended e = yy - cc;
        g[0] = -1 / bb;
        g[1] = -e / (bb * bb);
        g[2] = -GG * e * e / (bb * bb * bb);
        g[3] = 1 / bb;
        return g;
    }
    const Extended root = std::sqrt(bb * bb + 4 * AA * (yy - cc));
    // The dose is (root - b) / (2A), and root is the curve's slope there. At zero slope the
    // derivatives would be infinite; a negative radicand gives NaN, which also fails this test.
    if (!(root > 0))
        return std::nullopt;
    g[0] = -1 / root;
    g[1] = (bb / root - 1) / (2 * AA);
    // d/da of the acute coefficient: G times the derivative along a G.
    g[2] = GG * ((yy - cc) / (AA * root) - (root - bb) / (2 * AA * AA));
    g[3] = 1 / root;
    return g;
}

Extended curveDoseVariance(const CurveCovariance &v, const DoseGradient &g)
{
    const Extended V[3][3]
        = {{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}};
    Extended variance = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            variance += g[static_cast<std::size_t>(i)] * V[i][j] * g[static_cast<std::size_t>(j)];
    return variance;
}

} // namespace orbela
