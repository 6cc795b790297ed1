#pragma once

#include "calibration/fit_state.h"
#include "common/errors.h"
#include "common/extended.h"
#include "common/fields.h"

#include <cstdint>
#include <vector>

namespace orbela {

// The maximum-likelihood fit of aberrations/cell = aD^2 + bD + c under the Poisson model, by
// iteratively reweighted least squares. Every operation runs in Extended, in the order and
// grouping that give the printed coefficients to their last digit.

inline constexpr Extended kReplacementValue = 1e-21L; // for a zero dose or a zero count
inline constexpr Extended kConvergenceTolerance = 1e-14L;
inline constexpr int kMaxRefinementPasses = 30;
inline constexpr Extended kTruncationScale = 1e14L;

// Shown after a fit whose last pass still moved a coefficient; its coefficients are kept.
inline const char *const kFitNotConvergedMessage
    = "The fit did not converge: after 30 refinement passes the coefficients still changed. The "
      "coefficients shown may be inaccurate; please check the calibration data.";

// A table the fit cannot use, in words the user can act on; the command shows it as a message.
class FitRefused : public Error
{
public:
    using Error::Error;
};

// One table row as the fit takes it.
struct FitRow
{
    Extended D = 0; // dose, 1e-21 where it was 0
    Extended X = 0; // aberrations, 1e-21 where the dose and the count were both 0
    std::int32_t n = 0; // cells; 0 for a row left out
    Extended y = 0; // X / n
    Extended w = 0; // weight of the current pass
    bool taken = false; // false: a non-zero dose with no aberrations, left out of every pass
};

struct Estimate
{
    Extended c = 0;
    Extended b = 0;
    Extended a = 0;
};

// Reads rows 1..rowCount of the table (dose as a locale real, aberrations and, for a row taken,
// cells as integers), with the replacement values. A conversion error stops at its row; a row
// taken with no cells is refused.
std::vector<FitRow> takeFitRows(const Grid &table, int rowCount);

struct FitResult
{
    std::vector<FitRow> rows; // rows 1..N, as the last pass weighted them
    int firstRow = 1; // R0: 2 when row 1 was left out
    std::vector<Estimate> estimates; // estimate k at index k - 1
    int K = 0; // the estimate taken as the result
    bool converged = false; // false: the last refinement pass still moved a coefficient
    Estimate truncated; // estimate K cut to 14 decimals
};

// Fits the rows. Every pass stores its covariance into `state` at once, so an error leaves the
// covariance of the last completed pass. Refuses rows that cannot determine a curve (fewer than
// three different doses taken, or a normal matrix whose determinant is zero or not finite).
FitResult fitRows(std::vector<FitRow> rows, FitState &state);

// v cut toward zero to 14 decimals: Int(v * 1e14) / 1e14.
Extended truncateTo14Decimals(Extended v);

// The 5% critical values of chi-square for 1..20 degrees of freedom (index 0 unused).
const std::array<double, 21> &chiSquareCriticalValues();

struct GoodnessOfFit
{
    std::vector<double> terms; // one per row 1..N
    double chiSquare = 0;
};

// The Pearson chi-square of the fitted rows against the curve a, b, c. A row left out of the fit
// counts with no aberrations: row 1 at dose 0, a later row at its own dose, with the cells read
// from its "Cells" cell now.
GoodnessOfFit goodnessOfFit(const std::vector<FitRow> &rows, int firstRow, const Grid &table,
                            Extended a, Extended b, Extended c);

// The calibration curve: 1000 points from x = 0 in extended steps of 0.01 while x < 10.
std::vector<ChartPoint> calibrationCurve(Extended a, Extended b, Extended c);

} // namespace orbela
