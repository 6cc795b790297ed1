// The batch window's Count of 10 000 samples, row by row as its worker computes them (the copy
// of the calibrated fields, the Count, the triage), and the CSV export of the result.
#include "assessment/batch_triage.h"
#include "calibration/data_file_commands.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Fixed coefficients are typed into a set of plain fields, and generated samples are counted
// against that one calibration. The first benchmark times computeRow over the whole batch, one row
// after another on the calling thread. The second counts the batch once before its timed loop, so
// only batchCsv is measured. Both use default triage bands and inputs that are the same on every
// run, so timings can be compared between builds.
orbela::PlainMainFields calibrated()
{
    orbela::PlainMainFields plain;
    orbela::MainFields main = plain.fields();
    orbela::setUpMainFields(main);
    plain.Edit1.setText("0.0012803190139270176");
    plain.Edit2.setText("0.0210387243280200226");
    plain.Edit3.setText("0.0630325340436019010");
    return plain;
}

std::vector<orbela::SampleInput> samples()
{
    std::vector<orbela::SampleInput> rows;
    // Aberrations cycle through 0 to 300 and cells stay within 50 to 1000, so no sample has zero
    // cells. For i = 100 the row holds 100 aberrations and 50 + 3700 % 951 = 897 cells.
    for (int i = 0; i < 10000; ++i)
        rows.push_back({"person " + std::to_string(i), std::to_string(i % 301),
                        std::to_string(50 + (i * 37) % 951)});
    return rows;
}

void BM_CountTenThousand(benchmark::State &state)
{
    const orbela::PlainMainFields plain = calibrated();
    const auto inputs = samples();
    const orbela::TriageBands bands;
    for (auto _ : state) {
        std::vector<orbela::BatchRow> rows;
        // Reserved up front, so each pass times one allocation for the rows, not repeated growth.
        rows.reserve(inputs.size());
        for (const auto &input : inputs)
            rows.push_back(orbela::computeRow(plain, input, bands));
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_ExportTenThousand(benchmark::State &state)
{
    const orbela::PlainMainFields plain = calibrated();
    const orbela::TriageBands bands;
    std::vector<orbela::BatchRow> rows;
    for (const auto &input : samples())
        rows.push_back(orbela::computeRow(plain, input, bands));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::batchCsv(rows, bands));
}

} // namespace

BENCHMARK(BM_CountTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
