#include "dose/poisson_limits.h"

#include "common/errors.h"

#include <array>
#include <cmath>
#include <mutex>
#include <optional>

namespace orbela {

namespace {

constexpr Extended kStep = 0.001L;
constexpr Extended kLowerTarget = 0.975L;
constexpr Extended kUpperTarget = 0.025L;
// Far beyond the longest search a count up to 300 needs (about 12 000 steps).
constexpr std::size_t kMaxSteps = 10'000'000;

constexpr int kFactorials = kMaxCountForLimits + 2;

const std::array<Extended, kFactorials> &factorialTable()
{
    static const std::array<Extended, kFactorials> table = [] {
        std::array<Extended, kFactorials> t {};
        t[0] = 1;
        for (int k = 1; k < kFactorials; ++k)
            t[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(k - 1)] * k;
        return t;
    }();
    return table;
}

// The first step of the grid at which the probability has fallen below `target`, given that the
// probability falls as the mean rises: the step after the one where a step-by-step search stops.
template<typename Probability>
std::size_t firstStepBelow(MeanGrid &grid, const Probability &probability, Extended target)
{
    auto below = [&](std::size_t step) { return probability(grid.at(step)) < target; };
    if (below(0))
        throw Error("The confidence limit search starts above the limit");
    std::size_t known = 0; // not below
    std::size_t probe = 1;
    while (!below(probe)) {
        known = probe;
        probe *= 2;
        if (probe > kMaxSteps)
            throw Error("The confidence limit search does not end");
    }
    while (probe - known > 1) {
        const std::size_t middle = known + (probe - known) / 2;
        if (below(middle))
            probe = middle;
        else
            known = middle;
    }
    return probe;
}

} // namespace

Extended Factorial(Extended k)
{
    Extended f = 1;
    if (k == 0)
        return f;
    for (Extended j = 1;; j = j + 1) {
        f = f * j;
        if (j >= k)
            break;
    }
    return f;
}

Extended PoissonCumulative(Extended kmax, double mean)
{
    Extended sum = 0;
    Extended term = 1;
    Extended k = -1;
    do {
        k = k + 1;
        sum = sum + term / Factorial(k);
        term = term * mean;
    } while (!(k >= kmax));
    return std::exp(-static_cast<Extended>(mean)) * sum;
}

Extended poissonCumulativeFast(int kmax, double mean)
{
    const auto &factorial = factorialTable();
    if (kmax < 0)
        kmax = 0; // the body runs once whatever kmax
    if (kmax >= kFactorials)
        throw Error("Poisson sum beyond the factorial table");
    Extended sum = 0;
    Extended term = 1;
    for (int k = 0; k <= kmax; ++k) {
        sum = sum + term / factorial[static_cast<std::size_t>(k)];
        term = term * mean;
    }
    return std::exp(-static_cast<Extended>(mean)) * sum;
}

Extended lowerLimitStart(Extended x)
{
    if (x <= 20)
        return 0;
    if (x <= 40)
        return 0.6L * x;
    if (x <= 60)
        return 0.7L * x;
    if (x <= 90)
        return 0.75L * x;
    if (x <= 199)
        return 0.8L * x;
    if (x >= 200)
        return 0.86L * x;
    return 0;
}

Extended upperLimitStart(Extended x)
{
    if (x <= 20)
        return x;
    if (x < 100)
        return x + 10;
    if (x <= 200)
        return x + 20;
    // From x + 30 the search would start above U for counts up to 204 and never end.
    if (x < 205)
        return x + 20;
    if (x <= 399)
        return x + 30;
    return x + 40;
}

MeanGrid::MeanGrid(Extended start)
    : m_checkpoints {start}
{ }

Extended MeanGrid::at(std::size_t step)
{
    // Every kCheckpointSpacing-th mean is kept; the ones between are added up again from the
    // checkpoint before them, by the very additions that formed them the first time.
    const std::size_t checkpoint = step / kCheckpointSpacing;
    Extended mean = m_checkpoints.back();
    while (m_checkpoints.size() <= checkpoint) {
        for (std::size_t i = 0; i < kCheckpointSpacing; ++i)
            mean = mean + kStep;
        m_checkpoints.push_back(mean);
    }
    mean = m_checkpoints[checkpoint];
    for (std::size_t i = checkpoint * kCheckpointSpacing; i < step; ++i)
        mean = mean + kStep;
    return mean;
}

CountLimits countLimits(int x)
{
    static std::array<std::optional<CountLimits>, kMaxCountForLimits + 1> known;
    // A batch of samples counts in a worker thread while a window may count too.
    static std::mutex knownLock;
    if (x < 0 || x > kMaxCountForLimits)
        return computeCountLimits(x); // refuses it
    const std::lock_guard lock(knownLock);
    auto &limits = known[static_cast<std::size_t>(x)];
    if (!limits)
        limits = computeCountLimits(x);
    return *limits;
}

CountLimits computeCountLimits(int x)
{
    if (x < 0 || x > kMaxCountForLimits)
        throw Error("The confidence limits are computed for counts from 0 to 300 only");
    CountLimits limits;
    const Extended count = x;

    if (x > 0) {
        MeanGrid grid(lowerLimitStart(count));
        auto probability = [&](Extended mean) {
            return poissonCumulativeFast(x - 1, static_cast<double>(mean));
        };
        const std::size_t below = firstStepBelow(grid, probability, kLowerTarget);
        const Extended s = grid.at(below - 1);
        const Extended u = grid.at(below);
        const Extended l = probability(s);
        const Extended m = probability(u);
        if (!(l > kLowerTarget))
            throw Error("The lower confidence limit lies on a grid point");
        limits.lower = (m - kLowerTarget) > (kLowerTarget - l) ? u : s;
    }

    MeanGrid grid(upperLimitStart(count));
    auto probability
        = [&](Extended mean) { return poissonCumulativeFast(x, static_cast<double>(mean)); };
    const std::size_t below = firstStepBelow(grid, probability, kUpperTarget);
    if (!(probability(grid.at(below - 1)) > kUpperTarget))
        throw Error("The upper confidence limit lies on a grid point");
    limits.upper = grid.at(below);
    return limits;
}

} // namespace orbela
