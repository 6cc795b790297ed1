#pragma once

#include <limits>

namespace orbela {

// Every real computation runs in x87 extended precision; the printed digits of the fit, the
// Poisson limits and the tools depend on it.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must be the 80-bit x87 type with a 64-bit significand");

} // namespace orbela
