#pragma once

#include "calibration/curve_file.h"

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// A curve compared with another (a published curve, another laboratory's): the Wald statistic
// T = d' (V1 + V2)^-1 d over the coefficients that have a variance in either curve, chi-square
// with that many degrees of freedom, a z per coefficient, and both curves' doses at some yields.

struct ComparedDose
{
    double yield = 0;
    std::optional<double> dose, doseWith; // none where the curve gives the yield no dose
};

struct CurveComparison
{
    int degreesOfFreedom = 0; // the coefficients compared
    std::optional<double> waldChiSquare, pValue; // none with nothing to compare
    std::optional<double> zC, zB, zA; // none for a coefficient without variance
    std::vector<ComparedDose> doses;
    bool approximate = false; // a curve given with standard errors only
    std::vector<std::string> notes;
};

// Throws Error where the summed covariance of the compared coefficients is singular.
CurveComparison compareCurves(const CurveFile &curve, const CurveFile &with,
                              const std::vector<double> &yields);

} // namespace orbela
