// The dose's posterior with the curve's uncertainty: one posterior with all its figures (mode,
// moments, median, both intervals, two threshold probabilities) for a typical count, for no
// count, and for thousands of aberrations. Target: each in at most 200 µs on one core.
#include "assessment/curve_uncertainty.h"
#include "assessment/dose_posterior.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The IAEA 2011 example curve with its covariance, as the window uses it.
orbela::CurveInUse iaea()
{
    orbela::UncertaintyInput in;
    in.c = 0.0012803190139270176;
    in.b = 0.0210387243280200226;
    in.a = 0.0630325340436019010;
    in.covariance = {2.2222314035235048e-07L, -9.9490438104176328e-07L, 4.3799444985566825e-07L,
                     2.6601012699432389e-05L, -1.5104938204460767e-05L, 1.6059139496172697e-05L};
    in.aberrations = 100;
    in.cells = 361;
    return orbela::evaluateUncertainty(in).curveInUse();
}

void BM_OnePosterior(benchmark::State &state)
{
    const orbela::CurveInUse curve = iaea();
    const std::int64_t X = state.range(0), N = state.range(1);
    const orbela::PosteriorSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::dosePosterior(curve, X, N, settings));
}

} // namespace

BENCHMARK(BM_OnePosterior)
    ->Args({100, 361})
    ->Args({0, 500})
    ->Args({5000, 100000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
