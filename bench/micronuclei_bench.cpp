// The dose from micronuclei: one evaluation of every method of one sample (the dispersion, the
// dose, the delta method, Merkle's limits at 83 % and 95 % of the equivalent Poisson sample), and
// the same sample with the dose-uncertainty window's Poisson limits for the ratio: the real f
// of the equivalent sample costs the gamma quantiles of a non-integer shape. Target: under a
// millisecond, so the Count answers at once.
#include "assessment/curve_uncertainty.h"
#include "assessment/micronuclei.h"

#include <benchmark/benchmark.h>

namespace {

// The Poisson fit of Mayakannan et al. (2018) with its Pearson phi.
orbela::UncertaintyInput mayakannan()
{
    orbela::UncertaintyInput in;
    in.c = 0.022304969056299369;
    in.b = 0.027791355655264342;
    in.a = 0.0033327786915544172;
    in.covariance = {1.9996439776661633e-6L, -2.6296605050906468e-6L, 4.4764132574199425e-7L,
                     1.4381262681402833e-5L, -2.8684801909008422e-6L, 6.5304841571645704e-7L};
    in.dispersion = 1.3470812607299607;
    return in;
}

void BM_MicronucleiOneSample(benchmark::State &state)
{
    const orbela::MicronucleiInput in {mayakannan(), {820, 130, 35, 10, 4, 1}};
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluateMicronuclei(in));
}
BENCHMARK(BM_MicronucleiOneSample)->Unit(benchmark::kMicrosecond);

void BM_UncertaintyWindowSameSample(benchmark::State &state)
{
    orbela::UncertaintyInput in = mayakannan();
    in.aberrations = 251;
    in.cells = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluateUncertainty(in));
}
BENCHMARK(BM_UncertaintyWindowSameSample)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
