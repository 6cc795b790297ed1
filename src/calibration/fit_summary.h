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
    // false after a refused fit: only the degrees of freedom are filled.
    bool available = true;
};

// What the main report shows in place of the statistics of a refused fit.
inline const char *const kNoFitStatistic = "none";
inline const char *const kRefusedFitStatistic = "none (the last fit was refused)";

// With 3 calibration points or fewer there are no degrees of freedom left to test the fit.
inline const char *const kNoCriticalValue = "none (3 calibration points or fewer)";

// The standard deviations are the square roots of the variances in Extended, rounded to double;
// a variance negative beyond rounding is a floating-point error.
FitSummary fitSummary(const FitState &state);

} // namespace orbela
