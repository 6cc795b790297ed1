#pragma once

// The chance of a count and the probability distribution of the dose exactly as the loops write
// them, the reference the fast routines must match bit for bit.
#include "common/extended.h"
#include "common/fields.h"

#include <cmath>
#include <vector>

namespace orbela::test {

// The power of k factors n m from 1, the factorial 1 2 ... k from 1, then
// power e^(-m n) / factorial. A step that leaves the Extended range gives a NaN here.
inline Extended literalChance(double m, int k, int n)
{
    Extended power = 1;
    for (int i = 1; i <= k; ++i)
        power = power * (static_cast<Extended>(n) * m);
    Extended factorial = 1;
    for (int i = 1; i <= k; ++i)
        factorial = factorial * i;
    const Extended e = std::exp(-static_cast<Extended>(m) * n);
    if (std::isinf(power) || std::isinf(factorial) || std::isinf(e) || std::isinf(power * e))
        return NAN;
    return power * e / factorial;
}

// D from -5 by 0.001 accumulated in Extended while D <= 6; the curve ends before a point whose
// chance cannot be computed.
inline std::vector<ChartPoint> literalCurve(Extended a, Extended b, Extended c, int k)
{
    std::vector<ChartPoint> points;
    for (Extended D = -5; D <= 6; D = D + 0.001L) {
        const Extended P = literalChance(static_cast<double>(b * D + c + a * D * D), k, 1000);
        if (std::isnan(P))
            break;
        points.push_back({static_cast<double>(D), static_cast<double>(P)});
    }
    return points;
}

} // namespace orbela::test
