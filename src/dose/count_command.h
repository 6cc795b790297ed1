#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"

#include <optional>

namespace orbela {

inline const char *const kTooManyAberrationsMessage
    = "The number of aberrations observed is too high. Please enter a number of aberrations "
      "smaller than 301.";
inline const char *const kAberrationsNotWholeMessage
    = "The number of aberrations observed must be a whole number of 0 or more. Please, change it.";
inline const char *const kCellsNegativeMessage
    = "The number of cells scored must be a whole number greater than 0. Please, change it.";
inline const char *const kDataTooSmallMessage = "The data are too small. Please, change it.";
inline const char *const kUpperLimitNotReachedMessage
    = "The calibration curve does not reach the upper 95% limit of the yield, so there is no "
      "upper dose limit; it is shown as 0.";
inline const char *const kLowerLimitNotReachedMessage
    = "The calibration curve does not reach the lower 95% limit of the yield, so there is no "
      "lower dose limit; it is shown as 0.";
inline const char *const kFitFirstMessage
    = "Please first fit the coefficients to the calibration curve.";
inline const char *const kTooFewCellsMessage
    = "The number of cells observed is too small.Please, change the number of cells.";

enum class YieldOutcome {
    Computed, // the yield and the count limits stand in Edit9..Edit11
    NotComputed, // too many aberrations: Edit9..Edit11 show "0", the dose has no limits
    Refused, // not an observation: the dose must not be estimated
};

// The yield step: the yield and the 95% limits of the aberration count, into Edit9..Edit11.
YieldOutcome yieldStep(MainFields &main, CommandUi &ui);

// The dose step: the dose and, when the count limits were computed, its 95% limits from the
// curve, into Edit6..Edit8.
void doseStep(MainFields &main, CommandUi &ui, bool countLimitsComputed = true);

enum class CountOutcome {
    Estimated, // the dose and its limits stand in Edit6..Edit8 (or "0" with the dose step's
               // message)
    NotEstimated, // too many aberrations: no yield, so Edit6..Edit11 show "0"
    Refused, // a message before any result: nothing was counted
};

// "Count": checks the curve and the cells, runs the yield and dose steps, and marks the dose and
// its limits on the chart.
CountOutcome countCommand(MainFields &main, CommandUi &ui);

// The Count's checks, yield and dose steps alone, for a caller that shows no chart (a row of a
// batch, a method's row in another window): the same texts, the same messages and exceptions,
// the series left as they stand.
CountOutcome countEstimate(MainFields &main, CommandUi &ui);

// A coefficient's text as the double the curve uses. A text beyond the double range is an
// overflow, not an infinity that would go on into the doses and the chart.
double coefficientOf(const TextField &field);

// Whether c, b and a all read as 0: no curve to estimate a dose on.
bool coefficientsAllZero(const MainFields &main);

// Whether the main window holds coefficients to work with: none of the three empty, and not all
// three exactly "0"; otherwise it says so. The tools that start from the curve ask this first.
bool coefficientsGiven(const MainFields &main, CommandUi &ui);

// Whether none of the three coefficients is empty ("0" counts as given); otherwise it says so.
bool coefficientsPresent(const MainFields &main, CommandUi &ui);

} // namespace orbela
