#include "dose/poisson_limits.h"

#include "common/errors.h"

#include <boost/math/special_functions/gamma.hpp>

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

// Where the searches start: a gamma quantile to 30 bits, in double, lands within a step of
// the exact limit (3e-6 of a step at the worst count), and the walk from there is exact.
using StartPolicy = boost::math::policies::policy<boost::math::policies::digits2<30>,
                                                  boost::math::policies::promote_double<false>>;

thread_local LimitSearchWork t_work;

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

// Where a search stops: the first step of the grid at which the probability has fallen below
// its target, the step before it, and the probabilities at both.
struct Crossing
{
    Extended before, after; // the means
    Extended probabilityBefore, probabilityAfter;
};

// The crossing of `target` by the probability, which falls as the mean rises: the grid points
// where a step-by-step search stops. `root` is where the exact probability meets the target: the
// search starts at the grid point after it and walks to the crossing, a point or two away at most.
template<typename Probability>
Crossing crossingOf(const MeanGrid &grid, const Probability &probability, Extended target,
                    double root)
{
    const double start = static_cast<double>(grid.at(0));
    const double guess = std::ceil((root - start) / static_cast<double>(kStep));
    std::size_t step = guess < 1                 ? 1
        : guess > static_cast<double>(kMaxSteps) ? kMaxSteps
                                                 : static_cast<std::size_t>(guess);
    Crossing c;
    c.after = grid.at(step);
    c.probabilityAfter = probability(c.after);
    if (c.probabilityAfter < target) {
        // Below already: back to the last point that is not.
        for (;;) {
            c.before = grid.at(step - 1);
            c.probabilityBefore = probability(c.before);
            if (!(c.probabilityBefore < target))
                return c;
            if (step == 1)
                throw Error("The confidence limit search starts above the limit");
            --step;
            c.after = c.before;
            c.probabilityAfter = c.probabilityBefore;
        }
    }
    do {
        if (++step > kMaxSteps)
            throw Error("The confidence limit search does not end");
        c.before = c.after;
        c.probabilityBefore = c.probabilityAfter;
        c.after = grid.at(step);
        c.probabilityAfter = probability(c.after);
    } while (!(c.probabilityAfter < target));
    return c;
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
    : m_start(start)
{ }

Extended MeanGrid::at(std::size_t step) const
{
    Extended mean = m_start;
    std::size_t done = 0;
    if (step > 0 && mean == 0) {
        mean = kStep; // exact
        done = 1;
    }
    // The end of the mean's binade: mean < end.
    int exponent = 0;
    (void)std::frexp(mean, &exponent);
    Extended end = std::ldexp(1.0L, exponent);
    while (done < step) {
        ++t_work.gridRounds;
        if (mean >= end) {
            end *= 2;
            continue;
        }
        // The increment one addition makes within the binade.
        const Extended next = mean + kStep;
        const Extended increment = next - mean;
        // Whole steps that stay inside the binade, the sum before rounding included: a margin of
        // one step keeps the estimate safe.
        const Extended room = (end - mean - kStep) / increment - 1;
        const std::size_t left = step - done;
        std::size_t jump = room >= static_cast<Extended>(left) ? left
            : room >= 1                                        ? static_cast<std::size_t>(room)
                                                               : 0;
        // A tie rounds to even, so the increment alternates: then the additions themselves.
        if ((next + kStep) - next != increment)
            jump = 0;
        if (jump == 0) {
            mean = next;
            ++done;
            continue;
        }
        // Every sum lies in this binade: start + n d is a whole number of units below `end`,
        // so the product and the sum are exact.
        mean = mean + static_cast<Extended>(jump) * increment;
        done += jump;
    }
    return mean;
}

LimitSearchWork lastLimitSearchWork()
{
    return t_work;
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
    t_work = {};
    CountLimits limits;
    const Extended count = x;

    if (x > 0) {
        const MeanGrid grid(lowerLimitStart(count));
        auto probability = [&](Extended mean) {
            ++t_work.probabilities;
            return poissonCumulativeFast(x - 1, static_cast<double>(mean));
        };
        // P(X <= x - 1) = 0.975 where P(x, mean) = 0.025.
        const Crossing c = crossingOf(grid, probability, kLowerTarget,
                                      boost::math::gamma_p_inv(double(x), 0.025, StartPolicy()));
        const Extended l = c.probabilityBefore, m = c.probabilityAfter;
        if (!(l > kLowerTarget))
            throw Error("The lower confidence limit lies on a grid point");
        limits.lower = (m - kLowerTarget) > (kLowerTarget - l) ? c.after : c.before;
    }

    const MeanGrid grid(upperLimitStart(count));
    auto probability = [&](Extended mean) {
        ++t_work.probabilities;
        return poissonCumulativeFast(x, static_cast<double>(mean));
    };
    // P(X <= x) = 0.025 where P(x + 1, mean) = 0.975.
    const Crossing c = crossingOf(grid, probability, kUpperTarget,
                                  boost::math::gamma_p_inv(double(x) + 1, 0.975, StartPolicy()));
    if (!(c.probabilityBefore > kUpperTarget))
        throw Error("The upper confidence limit lies on a grid point");
    limits.upper = c.after;
    return limits;
}

} // namespace orbela
