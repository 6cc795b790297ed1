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

// What the two-dose fit of a Count takes: copies, so that it may run on another thread.
struct HeterogeneousInput
{
    std::vector<std::int64_t> distribution;
    CurveInUse curve;
    double meanLethalDose = kDefaultMeanLethalDose;
};

// The fit's input from the dose-uncertainty window's distribution, the curve its Count `result`
// read the dose from (its G included) and the window's D0; none without a distribution.
std::optional<HeterogeneousInput> heterogeneousInputOfCount(const CurveUncertaintyFields &f,
                                                            const UncertaintyResult &result);

// The fit of that input; an input the fit refuses is an outcome with its refusal, never an
// exception. Reads no field: a worker thread may run it.
HeterogeneousOutcome evaluateHeterogeneousInput(const HeterogeneousInput &input);

// Both at once, on the caller's thread.
std::optional<HeterogeneousOutcome> heterogeneousOfCount(const CurveUncertaintyFields &f,
                                                         const UncertaintyResult &result);

// What the fit shows beside its numbers: the boundary it lies on, the verdict of the tests, why a
// value is missing; or why there is no fit.
std::vector<std::string> heterogeneousNotes(const HeterogeneousOutcome &outcome);

// The fit's lines in the window's report, after the others: its numbers, then its notes.
void writeHeterogeneousReport(const HeterogeneousOutcome &outcome, ReportView &report);

} // namespace orbela
