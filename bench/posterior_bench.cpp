// The dose's posterior with the curve's uncertainty: one posterior with all its figures (mode,
// moments, median, both intervals, two threshold probabilities) for a typical count, for no
// count, and for thousands of aberrations; a posterior with two peaks (a curve that falls before
// it rises), whose region is in pieces; and one the prior cuts off, which takes a second
// posterior under a prior to 100 Gy. Target: each in at most 200 µs on one core, the one cut off
// in at most 400 µs.
// The posteriors of the 10 000 rows of bench/peers/compare.sh's batch ((i 37) mod 420 in
// 200 + (i 53) mod 1800 cells on the example data file's fit), one after another on one core, the
// note that D_max cuts the region off settled as the batch settles it (Bounded) and always by the
// widest prior (Widest). Target: Bounded in at most 0.6 s, the posterior's share of the batch's
// 1 s with every method.
#include "assessment/curve_uncertainty.h"
#include "assessment/dose_posterior.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <vector>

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

void BM_TwoPeaks(benchmark::State &state)
{
    orbela::UncertaintyInput in;
    in.c = 0.01;
    in.b = -0.02;
    in.a = 0.05;
    in.covariance = {1e-10L, 0, 0, 1e-8L, 0, 1e-8L};
    in.aberrations = 185;
    in.cells = 20000;
    const orbela::CurveInUse curve = orbela::evaluateUncertainty(in).curveInUse();
    orbela::PosteriorSettings settings;
    settings.level = 0.5;
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::dosePosterior(curve, 185, 20000, settings));
}

// 30 in 10 cells on the example data file's fit: the prior to 10 Gy cuts the HPD region off.
void BM_CutByThePrior(benchmark::State &state)
{
    orbela::UncertaintyInput in;
    in.c = 0.00287153239575;
    in.b = 0.02298132394675;
    in.a = 0.04285079376594;
    in.covariance = {5.09924789455529E-6L, -1.63090628695253E-5L,  7.20734358615141E-6L,
                     0.00019238742655954L, -0.000104139655289424L, 7.13367362298806E-5L};
    in.dispersion = 1.24846142233378;
    in.aberrations = 30;
    in.cells = 10;
    const orbela::CurveInUse curve = orbela::evaluateUncertainty(in).curveInUse();
    const orbela::PosteriorSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::dosePosterior(curve, 30, 10, settings));
}

orbela::UncertaintyInput exampleFit()
{
    orbela::UncertaintyInput in;
    in.c = 0.00287153239575;
    in.b = 0.02298132394675;
    in.a = 0.04285079376594;
    in.covariance = {5.09924789455529E-6L, -1.63090628695253E-5L,  7.20734358615141E-6L,
                     0.00019238742655954L, -0.000104139655289424L, 7.13367362298806E-5L};
    in.dispersion = 1.24846142233378;
    return in;
}

void BM_TenThousandBatchRows(benchmark::State &state)
{
    struct Row
    {
        orbela::CurveInUse curve;
        std::int64_t X, N;
    };
    std::vector<Row> rows;
    for (std::int64_t i = 1; i <= 10000; ++i) {
        orbela::UncertaintyInput in = exampleFit();
        in.aberrations = (i * 37) % 420;
        in.cells = 200 + (i * 53) % 1800;
        rows.push_back({orbela::evaluateUncertainty(in).curveInUse(), in.aberrations, in.cells});
    }
    orbela::PosteriorSettings settings;
    settings.uncutCheck = state.range(0) ? orbela::UncutCheck::Widest : orbela::UncutCheck::Bounded;
    for (auto _ : state)
        for (const Row &row : rows) {
            try {
                benchmark::DoNotOptimize(orbela::dosePosterior(row.curve, row.X, row.N, settings));
            } catch (const std::exception &) {
                // A row without a posterior costs what it costs.
            }
        }
}

} // namespace

BENCHMARK(BM_TenThousandBatchRows)
    ->ArgName("widest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPeaks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutByThePrior)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePosterior)
    ->Args({100, 361})
    ->Args({0, 500})
    ->Args({5000, 100000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
