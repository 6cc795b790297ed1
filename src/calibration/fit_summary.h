#pragma once

#include "calibration/fit_state.h"

#include <string>

namespace orbela {

// The fit state as the main report and orbela-calc show it.
struct FitSummary
{
    std::string sdC, sdB, sdA; // standard deviations, 9 decimals
    std::string chiSquare; // 4 decimals
    std::string degreesOfFreedom; // CalibPointCount - 3, a signed whole number
    std::string criticalValue; // the 5% critical value, or kNoCriticalValue
};

// With 3 calibration points or fewer there are no degrees of freedom left to test the fit.
inline const char *const kNoCriticalValue = "none (3 calibration points or fewer)";

// The standard deviations are the square roots of the variances in Extended, rounded to double;
// a negative variance is a floating-point error.
FitSummary fitSummary(const FitState &state);

} // namespace orbela
