#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"

#include "dose/poisson_limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The Count as values: read (field texts -> values), evaluate (values -> these results, no text,
// no field), show (results -> field texts and chart). The evaluation runs the Count's operations
// in its order and rounds where its fields do (the dose step goes on from the count's limits as
// Edit10/Edit11 show them), so a caller that evaluates gets the window's digits.

// The yield step of a count: X aberrations in n cells.
struct YieldResult
{
    enum class Outcome {
        Computed, // the yield and the count's 95% limits
        NotComputed, // more than 300 aberrations (kTooManyAberrationsMessage)
        NotWhole, // X below 0 or not whole (kAberrationsNotWholeMessage)
        CellsNegative, // n below 0 (kCellsNegativeMessage)
        NoCells, // n == 0: the yield divides by zero (the Count never gets here with it)
    };
    Outcome outcome = Outcome::Computed;
    Extended yield = 0; // X / n, shown with 4 decimals
    CountLimits limits; // shown in the general format
};
YieldResult evaluateYield(Extended aberrations, std::int32_t cells);

// What the dose step reads: the count, the curve and the count's 95% limits as the fields hold
// them (the yield step's, rounded as shown; or those a dose step alone finds there from before).
struct DoseInput
{
    std::int32_t aberrations = 0, cells = 0;
    double c = 0, b = 0, a = 0;
    // Read only on a curve with a != 0 after a yield step that computed them.
    std::optional<Extended> countLower, countUpper;
};

// The dose step: the dose and its 95% limits as computed, before they are shown (a negative
// value is shown as 0, none as "0").
struct DoseResult
{
    bool computed = false; // false for n == 0: every field "0", no message
    bool dataTooSmall = false; // kDataTooSmallMessage: no dose
    std::optional<double> dose, lower, upper;
    bool lowerNotReached = false; // kLowerLimitNotReachedMessage (a curve with a < 0)
    bool upperNotReached = false; // kUpperLimitNotReachedMessage
    bool curveIsQuadratic = false; // a != 0: the limits exist where the count's were computed
};
DoseResult evaluateDose(const DoseInput &in);

// The dose and its limits as the fields show them, as values: rounded to 4 decimals, a negative
// value 0, none 0.
Extended shownDose(const std::optional<double> &dose);
// Their texts, as Edit6..Edit8 show them.
std::string shownDoseText(const std::optional<double> &dose);

// The whole Count of values: X aberrations in n cells on the curve c + b D + a D^2.
struct CountInput
{
    double c = 0, b = 0, a = 0;
    std::int32_t aberrations = 0, cells = 0;
};

enum class CountOutcome {
    Estimated, // the dose and its limits stand in Edit6..Edit8 (or "0" with the dose step's
               // message)
    NotEstimated, // too many aberrations: no yield, so Edit6..Edit11 show "0"
    Refused, // a message before any result: nothing was counted
};

// Everything the Count shows, as values; `messages` in the order the Count shows them.
struct CountResult
{
    CountOutcome outcome {};
    std::vector<std::string> messages;
    YieldResult yield; // when outcome is not Refused
    DoseResult dose; // when outcome is Estimated
    // The count's limits came from the closed form rather than the grid (count_beyond_grid.h).
    bool closedForm = false;
};

// The main Count of values, for every caller that shows no main window: the same checks, messages
// and digits (n == 0 is refused with kTooFewCellsMessage, a curve of three zeros with
// kFitFirstMessage); a floating-point error throws, as it does from the window's Count.
CountResult evaluateCount(const CountInput &in);
// The dose step of a count whose yield was computed, on the limits as the fields would show them.
DoseResult evaluateDoseOf(const CountInput &in, const YieldResult &yield);
// The messages the dose step shows for this result, in its order, after `messages`.
void addDoseMessages(const DoseResult &dose, std::vector<std::string> &messages);

// A count and a curve given as texts where no field holds them (a row of a batch, the curve
// typed for it), read as the Count reads Edit1..Edit5: the same conversions in the same order,
// each error thrown where the Count throws it. A refusal before the evaluation comes back as the
// result: a missing or all-zero curve, too few cells, a count not whole, negative cells; and more
// than 300 aberrations unless `beyondGrid` (a caller that takes their limits elsewhere reads on).
struct CountTexts
{
    std::string c, b, a, aberrations, cells;
};
struct CountRead
{
    std::optional<CountInput> input; // none: `refused` says why
    CountResult refused;
};
CountRead readCount(const CountTexts &texts, bool beyondGrid = false);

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
// The same of a coefficient's text (readMainCurve's).
double coefficientOf(const std::string &text);

// Whether c, b and a all read as 0: no curve to estimate a dose on.
bool coefficientsAllZero(const MainFields &main);

// Whether the main window holds coefficients to work with: none of the three empty, and not all
// three exactly "0"; otherwise it says so. The tools that start from the curve ask this first.
bool coefficientsGiven(const MainFields &main, CommandUi &ui);

// Whether none of the three coefficients is empty ("0" counts as given); otherwise it says so.
bool coefficientsPresent(const MainFields &main, CommandUi &ui);

} // namespace orbela
