// One Count's limit searches, uncached, at counts 1, 20, 199 and 300, beside the search as written
// (the factorial recomputed for every term), in the same run so the ratio is fair.
#include "dose/literal_search.h"
#include "dose/poisson_limits.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CountLimits(benchmark::State &state)
{
    const int x = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::computeCountLimits(x));
}

void BM_LiteralCountLimits(benchmark::State &state)
{
    const orbela::Extended x = static_cast<orbela::Extended>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::test::literalCountLimits(x, &orbela::PoissonCumulative));
}

} // namespace

BENCHMARK(BM_CountLimits)->Arg(1)->Arg(20)->Arg(199)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiteralCountLimits)
    ->Arg(1)
    ->Arg(20)
    ->Arg(199)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
