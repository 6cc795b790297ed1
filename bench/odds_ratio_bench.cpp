// The odds-ratio plot, 11000 chances of one count over dose, beside the loops as written (the
// power and the factorial formed anew for every point), in the same run so the ratio is fair. The
// curve is flat enough that every point of even the largest count can be computed.
#include "tools/literal_chance.h"
#include "tools/odds_ratio.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ChanceCurve(benchmark::State &state)
{
    const auto k = static_cast<orbela::Extended>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::chanceCurve(0.004L, 0.002L, 0.00019L, k));
}

void BM_LiteralChanceCurve(benchmark::State &state)
{
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::test::literalCurve(0.004L, 0.002L, 0.00019L, k));
}

} // namespace

BENCHMARK(BM_ChanceCurve)->Arg(1)->Arg(20)->Arg(300)->Arg(1754)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralChanceCurve)
    ->Arg(1)
    ->Arg(20)
    ->Arg(300)
    ->Arg(1754)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
