#include "calibration/fit_summary.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <cmath>

namespace orbela {

namespace {

std::string standardDeviation(Extended variance)
{
    if (variance < 0 || std::isnan(variance))
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    return formatNumber(static_cast<double>(std::sqrt(variance)), 9);
}

} // namespace

FitSummary fitSummary(const FitState &state)
{
    FitSummary s;
    s.sdC = standardDeviation(state.VarC);
    s.sdB = standardDeviation(state.VarB);
    s.sdA = standardDeviation(state.VarA);
    s.chiSquare = formatNumber(state.ChiSquare, 4);
    const int df = static_cast<int>(state.CalibPointCount) - 3;
    s.degreesOfFreedom = formatInteger(df);
    s.criticalValue = (df >= 1 && df <= 20)
        ? formatGeneral(state.ChiSquareCritical[static_cast<std::size_t>(df)])
        : std::string(kNoCriticalValue);
    return s;
}

} // namespace orbela
