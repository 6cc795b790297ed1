// The Poisson sums and the exact 95% limits of a count: the fast search against the search as
// written, for every count it serves, and the limits the program shows.
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/literal_search.h"
#include "dose/poisson_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orbela {
namespace {

TEST(Factorial, MultipliesUpFromOne)
{
    EXPECT_EQ(Factorial(0), 1);
    EXPECT_EQ(Factorial(1), 1);
    EXPECT_EQ(Factorial(5), 120);
    EXPECT_EQ(Factorial(20), 2432902008176640000.0L);
    // 171! is beyond the range of a double; the extended exponent holds 300!.
    EXPECT_TRUE(std::isfinite(Factorial(300)));
    EXPECT_GT(Factorial(171), 1e308L);
}

TEST(PoissonCumulative, TableSumsAreTheLiteralSumsToTheLastBit)
{
    for (int kmax : {0, 1, 7, 20, 99, 150, 299, 300})
        for (double mean : {0.0, 0.025, 3.689, 81.364, 121.627, 229.722, 335.942})
            EXPECT_EQ(poissonCumulativeFast(kmax, mean), PoissonCumulative(kmax, mean))
                << "kmax " << kmax << " mean " << mean;
}

TEST(PoissonCumulative, IsTheProbabilityOfAtMostKmax)
{
    EXPECT_EQ(PoissonCumulative(0, 0), 1);
    EXPECT_NEAR(static_cast<double>(PoissonCumulative(0, 2)), std::exp(-2.0), 1e-15);
    EXPECT_NEAR(static_cast<double>(PoissonCumulative(2, 1)), std::exp(-1.0) * 2.5, 1e-15);
    // The body runs at least once: k = 0 is always summed.
    EXPECT_EQ(PoissonCumulative(-1, 2), PoissonCumulative(0, 2));
}

struct ShownLimits
{
    int x;
    const char *lower;
    const char *upper;
};

const ShownLimits kShownLimits[] = {
    {0, "0", "3.689"},           {1, "0.025", "5.572"},       {2, "0.242", "7.225"},
    {3, "0.619", "8.768"},       {5, "1.623", "11.669"},      {10, "4.795", "18.391"},
    {20, "12.217", "30.889"},    {21, "12.999", "32.101"},    {40, "28.577", "54.469"},
    {41, "29.422", "55.622"},    {60, "45.786", "77.232"},    {61, "46.66", "78.358"},
    {90, "72.371", "110.626"},   {91, "73.268", "111.728"},   {100, "81.364", "121.627"},
    {150, "126.956", "176.018"}, {199, "172.31", "228.653"},  {200, "173.241", "229.722"},
    {205, "177.896", "235.066"}, {250, "219.968", "282.988"}, {300, "267.009", "335.942"},
};

// A grid mean is the step-by-step sum to the last bit, for every step a search takes, from a
// start of each kind: 0 (the first step exact), within a binade, and across binade ends (8, 16,
// ..., 256), where the unit in the last place doubles.
TEST(MeanGrid, EveryMeanIsTheStepByStepSum)
{
    const Extended starts[] = {0,
                               lowerLimitStart(21),
                               lowerLimitStart(41),
                               lowerLimitStart(90),
                               lowerLimitStart(199),
                               lowerLimitStart(300),
                               upperLimitStart(20),
                               upperLimitStart(99),
                               upperLimitStart(204),
                               upperLimitStart(300),
                               255.995L,
                               0.000999L};
    for (const Extended start : starts) {
        const MeanGrid grid(start);
        Extended mean = start;
        for (std::size_t step = 0; step <= 30000; ++step) {
            ASSERT_EQ(grid.at(step), mean)
                << "start " << static_cast<double>(start) << ", step " << step;
            mean = mean + 0.001L;
        }
    }
}

TEST(CountLimits, AreTheLimitsTheProgramShows)
{
    for (const auto &c : kShownLimits) {
        const CountLimits limits = countLimits(c.x);
        EXPECT_EQ(formatGeneral(limits.lower), c.lower) << "x = " << c.x;
        EXPECT_EQ(formatGeneral(limits.upper), c.upper) << "x = " << c.x;
    }
}

TEST(CountLimits, UpperSearchOfCounts201To204StartsBelowTheLimit)
{
    // From x + 30 the probability is below 0.025 at once and the search would never end.
    for (int x = 201; x <= 204; ++x) {
        EXPECT_LT(PoissonCumulative(x, static_cast<double>(x + 30)), 0.025L) << x;
        const CountLimits limits = countLimits(x);
        EXPECT_GT(limits.upper, x + 20);
        EXPECT_LT(limits.upper, x + 30);
        // U is the upper grid point across P(X <= x) = 0.025.
        EXPECT_LT(PoissonCumulative(x, static_cast<double>(limits.upper)), 0.025L);
        EXPECT_GT(PoissonCumulative(x, static_cast<double>(limits.upper - 0.001L)), 0.025L);
    }
}

// The searches start at the grid point after the exact limit and walk a point or two; a search
// that walked the grid from its start would stop on the same points, 10 000 times slower. So the
// work is bounded for every count: the Poisson sums evaluated (4 at most today) and the rounds
// forming the means (134 at most).
TEST(CountLimits, EverySearchDoesAFewStepsOfWork)
{
    std::size_t mostProbabilities = 0, mostRounds = 0;
    for (int x = 0; x <= kMaxCountForLimits; ++x) {
        (void)computeCountLimits(x);
        const LimitSearchWork work = lastLimitSearchWork();
        const std::size_t searches = x == 0 ? 1 : 2;
        EXPECT_GE(work.probabilities, 2 * searches) << "x = " << x; // both sides of a crossing
        EXPECT_LE(work.probabilities, 3 * searches) << "x = " << x;
        EXPECT_LE(work.gridRounds, 200u) << "x = " << x;
        mostProbabilities = std::max(mostProbabilities, work.probabilities);
        mostRounds = std::max(mostRounds, work.gridRounds);
    }
    RecordProperty("most_probabilities", static_cast<int>(mostProbabilities));
    RecordProperty("most_grid_rounds", static_cast<int>(mostRounds));
}

TEST(CountLimits, RefuseCountsOutsideZeroTo300)
{
    EXPECT_THROW(countLimits(-1), Error);
    EXPECT_THROW(countLimits(301), Error);
}

// The literal search with the table sums, which equal the literal sums bit for bit (checked above).
CountLimits literalLimits(int x)
{
    return test::literalCountLimits(static_cast<Extended>(x), [](Extended kmax, double mean) {
        return poissonCumulativeFast(static_cast<int>(kmax), mean);
    });
}

// Every count 0..300, in slices that run in parallel.
class SameGridPointsAsTheLiteralSearch : public testing::TestWithParam<int>
{
};

TEST_P(SameGridPointsAsTheLiteralSearch, ForEveryCount)
{
    const int first = GetParam();
    for (int x = first; x < first + 20 && x <= kMaxCountForLimits; ++x) {
        const CountLimits fast = computeCountLimits(x);
        const CountLimits literal = literalLimits(x);
        EXPECT_EQ(countLimits(x).upper, fast.upper) << "the kept limits are the computed ones";
        EXPECT_EQ(fast.lower, literal.lower) << "x = " << x;
        EXPECT_EQ(fast.upper, literal.upper) << "x = " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(CountLimits, SameGridPointsAsTheLiteralSearch, testing::Range(0, 301, 20),
                         [](const auto &info) { return "From" + std::to_string(info.param); });

} // namespace
} // namespace orbela
