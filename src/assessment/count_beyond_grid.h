#pragma once

#include "calibration/main_fields.h"
#include "common/plain_fields.h"

namespace orbela {

inline const char *const kClosedFormNote
    = "limits by the closed form (the main window counts up to 300)";

// The main window's Count of `main`, its messages recorded in `ui`. Where it refuses only because
// the count is above those its grid search takes (more than 300 aberrations), the count's exact
// (Garwood) 95% limits come from the regularized gamma function instead: L with P(X, L) = 0.025
// and U with P(X + 1, U) = 0.975, written as the Count writes its limits, then the Count's own
// dose step. True where the closed form stood in.
bool countEstimateBeyondGrid(MainFields &main, RecordingUi &ui);

} // namespace orbela
