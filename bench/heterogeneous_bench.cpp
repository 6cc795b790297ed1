// The two-dose fit with its six profile-likelihood limits, on one core: the distribution of the
// issue's slowest sample (3.4 s before the profiles were maximised by scans of one variable) and
// each of a fixed set of 100 random realistic mixtures. Target: every fit at most 50 ms, so the
// dose-uncertainty window's Count answers at once (the fit runs off its thread all the same).
#include "assessment/heterogeneous_exposure.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

orbela::CurveInUse exampleCurve()
{
    // The IAEA 2011 example curve; the doses do not change the fit's time.
    return {0.0012803190139270176, 0.0210387243280200226, 0.0630325340436019010, 1, {}, true};
}

// 100 mixtures from a fixed seed: 200 to 3 000 cells, ω from 0.1 to 1, λ1 from 0.1 to 6, λ2 up
// to λ1 (a share of them whole-body samples, λ2 = λ1, or Dolphin's, λ2 = 0).
std::vector<std::vector<std::int64_t>> randomMixtures()
{
    std::mt19937_64 random(20270104);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<std::int64_t>> samples;
    while (samples.size() < 100) {
        const int cells = 200 + static_cast<int>(unit(random) * 2800);
        const double omega = 0.1 + 0.9 * unit(random), lambda1 = 0.1 + 5.9 * unit(random);
        const double kind = unit(random);
        const double lambda2 = kind < 0.2 ? lambda1 : kind < 0.4 ? 0 : lambda1 * unit(random);
        std::vector<std::int64_t> counts;
        for (int i = 0; i < cells; ++i) {
            const double lambda = unit(random) < omega ? lambda1 : lambda2;
            std::poisson_distribution<int> poisson(lambda > 0 ? lambda : 1e-300);
            const int k = lambda > 0 ? poisson(random) : 0;
            if (k >= orbela::kHeterogeneousMaxClasses)
                continue;
            if (static_cast<int>(counts.size()) <= k)
                counts.resize(static_cast<std::size_t>(k) + 1, 0);
            ++counts[static_cast<std::size_t>(k)];
        }
        std::int64_t withTwo = 0, classes = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            classes += counts[k] > 0;
            if (k >= 2)
                withTwo += counts[k];
        }
        if (classes >= 2 && withTwo > 0)
            samples.push_back(counts);
    }
    return samples;
}

void BM_SlowestSampleOfTheIssue(benchmark::State &state)
{
    const std::vector<std::int64_t> counts {6,   29, 74, 133, 189, 220, 217, 185,
                                            139, 93, 56, 30,  16,  7,   3};
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluateHeterogeneous(counts, exampleCurve(), 2.7));
}
BENCHMARK(BM_SlowestSampleOfTheIssue)->Unit(benchmark::kMillisecond);

void BM_RandomMixture(benchmark::State &state)
{
    static const std::vector<std::vector<std::int64_t>> samples = randomMixtures();
    const std::vector<std::int64_t> &counts = samples[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluateHeterogeneous(counts, exampleCurve(), 2.7));
}
BENCHMARK(BM_RandomMixture)->DenseRange(0, 99)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
