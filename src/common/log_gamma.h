#pragma once

#include "common/extended.h"

#include <math.h>

namespace orbela {

// ln |Γ(x)|, the digits of std::lgamma, without its write to the process-wide signgam: the
// batch's workers call it thousands of times a row, and that one shared word is both a data race
// and a cache line the cores fight over.
inline double logGamma(double x)
{
    int sign = 0;
    return ::lgamma_r(x, &sign);
}

inline Extended logGamma(Extended x)
{
    int sign = 0;
    return ::lgammal_r(x, &sign);
}

} // namespace orbela
