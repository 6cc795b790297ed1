#pragma once

#include "common/extended.h"

#include <array>
#include <optional>

namespace orbela {

// The dose of a yield on the calibration curve, and what the curve's covariance makes of it:
// shared by the whole-body and the partial-body limits.

// The covariance of the coefficients (c, b, a).
struct CurveCovariance
{
    Extended varC = 0, covCB = 0, covCA = 0, varB = 0, covBA = 0, varA = 0;
};

// The curve a dose is read from, as an evaluation uses it: c + b D + A D^2 with A = a G, and the
// covariance of (c, b, a) already scaled.
struct CurveInUse
{
    double c = 0, b = 0, A = 0, G = 1;
    CurveCovariance covariance;
    bool covarianceUsable = true; // false where it is no covariance or gives a negative variance
};

// The variance of the curve at dose D, covariance already scaled, for a curve with time factor G.
Extended curveVariance(const CurveCovariance &v, Extended G, Extended D);

// The dose of yield y on the curve c + b D + A D^2 as the main window's Count gives it; none
// where the curve gives none.
std::optional<double> curveDose(double y, double c, double b, double A);

// Whether the curve c + b D + A D^2 lies above y at every dose D >= 0: the yield has no dose, and
// its estimate is 0 Gy.
bool yieldBelowCurve(double y, double c, double b, double A);

// The gradient of the dose of yield y over (c, b, a, y), for the curve c + b D + A D^2 with
// A = a G: the derivative along a is G times the one along A. None where the slope is zero.
using DoseGradient = std::array<Extended, 4>;
std::optional<DoseGradient> doseGradient(double c, double b, double A, double G, double y);

// The variance the curve's covariance gives the dose: g' V g over (c, b, a).
Extended curveDoseVariance(const CurveCovariance &v, const DoseGradient &g);

} // namespace orbela
