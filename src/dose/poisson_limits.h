#pragma once

#include "common/extended.h"

#include <cstddef>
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
// exactly as a step-by-step search forms them, each sum rounded.
//
// Within one binade [2^e, 2^(e+1)) every mean is a whole number of units in the last place, so
// adding 0.001 rounds to the same whole number of units at every step (unless the sum is a tie,
// which is checked): the mean after n such steps is start + n d, exactly. A mean is thus found in
// a few operations a binade, not one addition a step, and bit for bit as the additions form it.
class MeanGrid
{
public:
    explicit MeanGrid(Extended start);
    Extended at(std::size_t step) const;

private:
    Extended m_start;
};

struct CountLimits
{
    Extended lower = 0; // L: the grid point nearer to P(X >= x) = 0.025
    Extended upper = 0; // U: the upper grid point across P(X <= x) = 0.025
};

// L and U of a whole count 0..300. The search stops on the same grid points as the step-by-step
// search: it starts at the grid point nearest the exact (Garwood) limit, a gamma quantile, and
// walks the one or two grid points that decide where the probability falls across its target.
CountLimits computeCountLimits(int x);

// The work of the last computeCountLimits on this thread, both searches together, for the tests
// that bound it (the limits stay bit for bit the same however long a search walks): the Poisson
// sums evaluated, and the rounds of MeanGrid::at forming the means.
struct LimitSearchWork
{
    std::size_t probabilities = 0;
    std::size_t gridRounds = 0;
};
LimitSearchWork lastLimitSearchWork();

// The same, each count computed once per run: the limits depend on the count alone, so a batch
// of samples reuses them.
CountLimits countLimits(int x);

} // namespace orbela
