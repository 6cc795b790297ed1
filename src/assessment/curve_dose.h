#pragma once

#include "common/extended.h"
#include "dose/yield_dose.h"

#include <array>
#include <optional>

namespace orbela {

// The dose of a yield on the calibration curve, and what the curve's covariance makes of it:
// shared by the whole-body and the partial-body limits.

// The variance of the curve at dose D, covariance already scaled, for a curve with time factor G.
Extended curveVariance(const CurveCovariance &v, Extended G, Extended D);

// The gradient of the dose of yield y over (c, b, a, y), for the curve c + b D + A D^2 with
// A = a G: the derivative along a is G times the one along A. None where the slope is zero.
using DoseGradient = std::array<Extended, 4>;
std::optional<DoseGradient> doseGradient(double c, double b, double A, double G, double y);

// The variance the curve's covariance gives the dose: g' V g over (c, b, a).
Extended curveDoseVariance(const CurveCovariance &v, const DoseGradient &g);

} // namespace orbela
