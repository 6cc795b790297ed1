#pragma once

#include "common/extended.h"

#include <array>
#include <cstdint>

namespace orbela {

// What the fit leaves behind for the main report; zero at start, and nothing resets it.
struct FitState
{
    std::uint8_t CalibPointCount = 0; // rows taken into the fit, 0..20
    Extended VarC = 0;
    Extended CovCB = 0;
    Extended CovCA = 0;
    Extended VarB = 0;
    Extended CovBA = 0;
    Extended VarA = 0;
    double ChiSquare = 0;
    std::array<double, 21> ChiSquareCritical {}; // index = degrees of freedom 1..20; [0] unused
    // The last fit was refused or ended by an error: the covariance and chi-square above belong
    // to no curve, and no standard deviation or goodness of fit is shown from them.
    bool fitRefused = false;
};

} // namespace orbela
