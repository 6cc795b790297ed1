#pragma once

#include "dose/count_command.h"

namespace orbela {

inline const char *const kClosedFormNote
    = "limits by the closed form (the main window counts up to 300)";

// The main window's Count of values (evaluateCount). Where it refuses only because the count is
// above those its grid search takes (more than 300 aberrations), the count's exact (Garwood) 95%
// limits come from the regularized gamma function instead: L with P(X, L) = 0.025 and U with
// P(X + 1, U) = 0.975, rounded as the Count shows its limits, then the Count's own dose step;
// `closedForm` says so.
CountResult evaluateCountBeyondGrid(const CountInput &in);

// The same for a count and a curve given as texts (readCount): a text that does not convert
// throws where the Count throws.
CountResult countBeyondGrid(const CountTexts &texts);

} // namespace orbela
