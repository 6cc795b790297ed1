#pragma once

// The confidence-limit searches exactly as written: two Poisson sums at every step of 0.001, from
// the start of the table, until the probability falls across the target. The reference the fast
// search must equal to the last bit; the Poisson sum is a parameter, so the tests can run it with
// a factorial table (bit-identical and fast enough) and the benchmark with the factorial
// recomputed for every term.
#include "common/extended.h"
#include "dose/poisson_limits.h"

namespace orbela::test {

template<typename Poisson> CountLimits literalCountLimits(Extended x, const Poisson &poisson)
{
    CountLimits limits;
    if (x != 0) {
        Extended mu = lowerLimitStart(x);
        Extended s, u, l, m;
        do {
            s = mu;
            l = poisson(x - 1, static_cast<double>(s));
            mu = mu + 0.001L;
            u = mu;
            m = poisson(x - 1, static_cast<double>(u));
        } while (!(l > 0.975L && m < 0.975L));
        limits.lower = (m - 0.975L) > (0.975L - l) ? u : s;
    }
    Extended mu = upperLimitStart(x);
    Extended l, m, u;
    do {
        l = poisson(x, static_cast<double>(mu));
        mu = mu + 0.001L;
        u = mu;
        m = poisson(x, static_cast<double>(u));
    } while (!(l > 0.025L && m < 0.025L));
    limits.upper = u;
    return limits;
}

} // namespace orbela::test
