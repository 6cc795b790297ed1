#pragma once

#include "common/extended.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
    // The coefficient texts the last completed fit wrote (c, b, a): the covariance above belongs
    // to those texts only, not to coefficients typed or loaded since.
    std::array<std::string, 3> fittedCoefficients {};
    // The calibration's overdispersion, ChiSquare / (CalibPointCount - 3); none with three
    // points or fewer, where it has no degrees of freedom.
    std::optional<double> dispersion;
};

} // namespace orbela
