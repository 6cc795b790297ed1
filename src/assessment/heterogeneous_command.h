#pragma once

#include "assessment/curve_uncertainty_command.h"
#include "assessment/heterogeneous_exposure.h"
#include "reports/report_text.h"

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The numbers of a two-dose fit as they are shown and reported, one row each, in order: the one
// list orbela-calc and the dose-uncertainty window both print, so they agree to the digit.
struct HeterogeneousValue
{
    const char *label;
    const char *key;
    std::optional<double> value; // none where the fit has no such number (or no fit at all)
};

// Every row, none without a fit.
std::vector<HeterogeneousValue> heterogeneousValues(const HeterogeneousResult *result);

// A value's text: 15 significant digits, or empty for none.
std::string heterogeneousValueText(const std::optional<double> &value);
// A value as the report's tables give it: 4 decimals (the JSON keeps every digit).
std::string heterogeneousReportText(double value);

// The two-dose fit of the dose-uncertainty window's distribution, on the curve its Count `result`
// read the dose from (its G included) and the window's D0; none without a distribution.
std::optional<HeterogeneousOutcome> heterogeneousOfCount(const CurveUncertaintyFields &f,
                                                         const UncertaintyResult &result);

// What the fit shows beside its numbers: the boundary it lies on, the verdict of the tests, why a
// value is missing; or why there is no fit.
std::vector<std::string> heterogeneousNotes(const HeterogeneousOutcome &outcome);

// The fit's lines in the window's report, after the others: its numbers, then its notes.
void writeHeterogeneousReport(const HeterogeneousOutcome &outcome, ReportView &report);

} // namespace orbela
