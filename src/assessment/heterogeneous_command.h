#pragma once

#include "assessment/heterogeneous_exposure.h"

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

} // namespace orbela
