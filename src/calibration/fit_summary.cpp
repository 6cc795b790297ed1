#include "calibration/fit_summary.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <cmath>

namespace orbela {

namespace {

// A variance below zero by less than the square of half the last shown digit is rounding (a
// coefficient pinned at zero): its standard deviation rounds to 0 at 9 decimals, so it is shown as
// that. Anything more negative is no variance.
constexpr Extended kRoundingVariance = 0.5e-9L * 0.5e-9L;

std::string standardDeviation(Extended variance)
{
    if (std::isnan(variance) || variance < -kRoundingVariance)
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    if (variance < 0)
        return formatNumber(0, 9);
    return formatNumber(static_cast<double>(std::sqrt(variance)), 9);
}

} // namespace

FitSummary fitSummary(const FitState &state)
{
    FitSummary s;
    const int df = static_cast<int>(state.CalibPointCount) - 3;
    s.degreesOfFreedom = formatInteger(df);
    if (state.fitRefused) {
        s.available = false;
        return s;
    }
    s.sdC = standardDeviation(state.VarC);
    s.sdB = standardDeviation(state.VarB);
    s.sdA = standardDeviation(state.VarA);
    s.chiSquare = formatNumber(state.ChiSquare, 4);
    s.criticalValue = (df >= 1 && df <= 20)
        ? formatGeneral(state.ChiSquareCritical[static_cast<std::size_t>(df)])
        : std::string(kNoCriticalValue);
    return s;
}

} // namespace orbela
