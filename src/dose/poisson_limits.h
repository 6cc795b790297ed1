#pragma once

#include "common/extended.h"

#include <vector>

namespace orbela {

// The exact 95% (Garwood) limits of a Poisson count, read off on a grid of means 0.001 apart.

// k! of a whole k >= 0, multiplied up from 1 in Extended.
Extended Factorial(Extended k);

// P(X <= kmax) for a Poisson variable of the given mean: the running power mean^k divided by the
// factorial, recomputed for every term, summed from k = 0 until k >= kmax, times e^-mean.
Extended PoissonCumulative(Extended kmax, double mean);

// The same sums with the factorials taken from a table computed once: identical to the last bit
// (the table holds the very products Factorial forms) and O(kmax) instead of O(kmax^2).
Extended poissonCumulativeFast(int kmax, double mean);

inline constexpr int kMaxCountForLimits = 300;

// Start means of the searches, by count.
Extended lowerLimitStart(Extended x);
Extended upperLimitStart(Extended x);

// The grid of means of a search: start, start + 0.001, ..., accumulated in one Extended variable
// exactly as a step-by-step search forms them.
class MeanGrid
{
public:
    explicit MeanGrid(Extended start);
    Extended at(std::size_t step);

private:
    static constexpr std::size_t kCheckpointSpacing = 256;
    std::vector<Extended> m_checkpoints; // the means at steps 0, 256, 512, ...
};

struct CountLimits
{
    Extended lower = 0; // L: the grid point nearer to P(X >= x) = 0.025
    Extended upper = 0; // U: the upper grid point across P(X <= x) = 0.025
};

// L and U of a whole count 0..300. The search stops on the same grid points as the step-by-step
// search; it finds them by bisection over the grid, so any count answers at once.
CountLimits computeCountLimits(int x);

// The same, each count computed once per run: the limits depend on the count alone, so a batch
// of samples reuses them.
CountLimits countLimits(int x);

} // namespace orbela
