#pragma once

#include "calibration/fit.h"
#include "calibration/main_fields.h"
#include "common/fields.h"

#include <optional>

namespace orbela {

// "Fit coefficients / Plot graph": draws the curve of the typed coefficients, clears the dose
// estimate, and, when the table holds at least two rows, fits c, b and a, writes them, computes
// the goodness of fit and draws the fitted curve. Returns the fit when one was made.
std::optional<FitResult> fitCommand(MainFields &main, CommandUi &ui);

// Rows 1..N of the table that the fit takes: the consecutive rows whose "Cells" cell is not empty.
int countCalibrationRows(const Grid &table);

} // namespace orbela
