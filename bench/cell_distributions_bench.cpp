// The calibration from cell distributions: each fit of the IAEA example (11 doses), and the worst
// table the window takes (50 doses of 50 classes) with the DI trend, against the main window's fit
// of the same totals. Target: every fit under a millisecond, so the window fits on its own thread
// and answers at once.
#include "calibration/cell_distributions.h"
#include "calibration/fit.h"
#include "common/plain_fields.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace orbela {
namespace {

const std::vector<DoseDistribution> kIaea = {
    {0, {4992, 8}},          {0.1, {4988, 14}},          {0.25, {1987, 20, 1}},
    {0.5, {1947, 55}},       {0.75, {1736, 92, 4}},      {1, {1064, 99, 5}},
    {1.5, {474, 76, 12}},    {2, {251, 63, 17, 2}},      {3, {104, 72, 15, 2}},
    {4, {35, 41, 21, 4, 2}}, {5, {11, 19, 11, 9, 6, 3}},
};

// 50 doses to 5 Gy, each a Poisson-like spread over 50 classes at the IAEA curve's yield.
std::vector<DoseDistribution> largest()
{
    std::vector<DoseDistribution> doses;
    for (int i = 0; i < 50; ++i) {
        const double D = 0.1 * i;
        const double y = 0.0013 + 0.021 * D + 0.063 * D * D;
        DoseDistribution d {D, {}};
        double p = std::exp(-y);
        for (int k = 0; k < 50; ++k) {
            d.cells.push_back(static_cast<std::int64_t>(std::llround(2000 * p)) + (k == 0 ? 1 : 0));
            p *= y / (k + 1);
        }
        doses.push_back(d);
    }
    return doses;
}

void fitKind(benchmark::State &state)
{
    const auto kind = static_cast<DistributionFitKind>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(fitDistributions(kIaea, CurveForm::LinearQuadratic, kind));
}
BENCHMARK(fitKind)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void largestTrendFit(benchmark::State &state)
{
    const std::vector<DoseDistribution> doses = largest();
    for (auto _ : state)
        benchmark::DoNotOptimize(fitDistributions(doses, CurveForm::LinearQuadratic,
                                                  DistributionFitKind::DispersionTrend));
}
BENCHMARK(largestTrendFit)->Unit(benchmark::kMicrosecond);

// The main window's fit of the IAEA totals, for the ratio.
void mainFitOfTheTotals(benchmark::State &state)
{
    PlainGrid grid(3, 21);
    int row = 1;
    for (const DoseTotals &t : doseTotals(kIaea)) {
        char dose[32];
        std::snprintf(dose, sizeof dose, "%.17g", t.dose);
        grid.setCell(0, row, dose);
        grid.setCell(1, row, std::to_string(t.aberrations));
        grid.setCell(2, row, std::to_string(t.cells));
        ++row;
    }
    for (auto _ : state) {
        FitState fitState;
        benchmark::DoNotOptimize(fitRows(takeFitRows(grid, row - 1), fitState));
    }
}
BENCHMARK(mainFitOfTheTotals)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orbela

BENCHMARK_MAIN();
