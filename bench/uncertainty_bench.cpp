// The dose with the curve's own uncertainty: one evaluation of every method (the Poisson limits
// of the yield, Merkle's limits at 83 % and 95 % from the roots of their quartics, the delta
// method, the sample's dispersion), and the Merkle 83 % limits with the posterior's P(D > L) of
// a batch of 10 000 samples as the batch window computes them, on one core (the window shares
// them among every core); Dolphin's partial-body estimate of one distribution alone.
// Targets: the batch in about a second on one core, under 0.5 s on the window's cores; the
// partial-body estimate in well under a millisecond, a small part of the window's whole
// evaluation. Merkle's 83 % and 95 % limits of 10 000 samples alone, to the last bit (as the
// windows show them) and to the 4 decimals of orbela-calc's batch: the second search at least 3x
// faster than the first, which keeps orbela-calc's `uncertainty --samples --methods merkle,delta`
// at least 2x faster than the SciPy peer on one core (calc_bench.cpp, bench/peers/).
#include "assessment/batch_triage.h"
#include "assessment/curve_uncertainty.h"
#include "assessment/partial_body_limits.h"
#include "calibration/data_file_commands.h"
#include "calibration/main_fields.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The IAEA 2011 example curve with its covariance.
orbela::UncertaintyInput iaea()
{
    orbela::UncertaintyInput in;
    in.c = 0.0012803190139270176;
    in.b = 0.0210387243280200226;
    in.a = 0.0630325340436019010;
    in.covariance = {2.2222314035235048e-07L, -9.9490438104176328e-07L, 4.3799444985566825e-07L,
                     2.6601012699432389e-05L, -1.5104938204460767e-05L, 1.6059139496172697e-05L};
    return in;
}

void BM_EveryMethodOfOneSample(benchmark::State &state)
{
    orbela::UncertaintyInput in = iaea();
    in.distribution = {302, 28, 22, 8, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluateUncertainty(in));
}

void BM_PartialBodyOfOneSample(benchmark::State &state)
{
    orbela::UncertaintyInput in = iaea();
    in.distribution = {302, 28, 22, 8, 1};
    const orbela::UncertaintyResult whole = orbela::evaluateUncertainty(in);
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::evaluatePartialBody(
            in.distribution,
            {in.c, in.b, whole.curveA, whole.g, whole.covariance, whole.covarianceUsable},
            orbela::kDefaultMeanLethalDose));
}

void BM_BatchWithMerkleLimits(benchmark::State &state)
{
    orbela::PlainMainFields curve;
    orbela::MainFields main = curve.fields();
    orbela::setUpMainFields(main);
    curve.Edit1.setText("0.0012803190139270176");
    curve.Edit2.setText("0.0210387243280200226");
    curve.Edit3.setText("0.063032534043601901");
    // As the window counts a batch: the curve's covariance checked once for all the samples.
    const std::optional<orbela::BatchUncertainty> uncertainty(iaea());
    const orbela::TriageBands bands;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            benchmark::DoNotOptimize(orbela::computeRow(
                curve, {"S", std::to_string(i % 300), "500"}, bands, uncertainty));
    }
}

void merkleLimitsOfABatch(benchmark::State &state, orbela::MerklePrecision precision)
{
    const orbela::UncertaintyInput in = iaea();
    const orbela::CurveInUse curve {in.c, in.b, in.a, 1, in.covariance, true};
    std::vector<std::string> said;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // The rows of bench/peers/compare.sh.
            const std::int64_t X = (i * 37) % 420, N = 200 + (i * 53) % 1800;
            for (double level : orbela::kMerkleLevels) {
                said.clear();
                benchmark::DoNotOptimize(
                    orbela::merkleLimits(curve, level, X, N, 3, false, said, said, precision));
            }
        }
    }
}

void BM_MerkleLimitsOfABatchToTheLastBit(benchmark::State &state)
{
    merkleLimitsOfABatch(state, orbela::MerklePrecision::Full);
}

void BM_MerkleLimitsOfABatchToTheDigitsShown(benchmark::State &state)
{
    merkleLimitsOfABatch(state, orbela::MerklePrecision::ShownDigits);
}

} // namespace

BENCHMARK(BM_MerkleLimitsOfABatchToTheLastBit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MerkleLimitsOfABatchToTheDigitsShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryMethodOfOneSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartialBodyOfOneSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchWithMerkleLimits)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
