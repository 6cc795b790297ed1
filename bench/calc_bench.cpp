// orbela-calc on batches against the example calibration, on every core the process may use
// (taskset -c 0 for the one-core figures): 10 000 doses, 10 000 samples with every method, the
// same with Merkle's limits and the delta method alone (--methods merkle,delta), and 1 000 000
// doses (in memory that does not grow with the file). The speeds to reach, as ratios against the
// peers of bench/peers/ (compare.sh times them as whole processes): 1 000 000 doses at least 2x
// faster than the R peer on one core and 6x faster on 15 cores than on one; Merkle and the delta
// method at least 2x faster than the SciPy peer on one core, 10x on 15 cores; with the posterior,
// 10 000 samples in 1 s on one core and 0.1 s on 15.
//
// Reading the file is sequential, so the doses' scaling is also measured apart: the rows of
// compare.sh's 1 000 000 samples, already read, computed as the batch computes them (its chunks,
// its grain) on one thread and on every CPU the process may use. Aim: all of them at least 6x the
// rows a second of one.
#include "assessment/batch_samples.h"
#include "cli/calc.h"
#include "cli/dose_rows.h"
#include "common/format_settings.h"
#include "common/parallel_for.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SamplesFile
{
    std::string path;
    explicit SamplesFile(int rows)
        : path((std::filesystem::temp_directory_path()
                / std::string("orbela-bench-samples-").append(std::to_string(rows)).append(".csv"))
                   .string())
    {
        std::ofstream out(path);
        out << "sample,aberrations,cells\n";
        for (int i = 0; i < rows; ++i)
            out << "S" << i << ',' << (i * 37) % 451 << ',' << 100 + (i * 53) % 1900 << '\n';
    }
    ~SamplesFile() { std::filesystem::remove(path); }
};

// Runs `subcommand --samples` on a file of `rows` samples; the output is counted, not kept.
void runBatch(benchmark::State &state, const char *subcommand, const SamplesFile &samples,
              const char *methods = nullptr)
{
    const char *argv[] = {"orbela-calc",   subcommand,
                          "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
                          "--samples",     samples.path.c_str(),
                          "--methods",     methods};
    const int argc = methods ? 8 : 6;
    for (auto _ : state) {
        std::ostringstream out, err;
        orbela::cli::runCalc(argc, argv, out, err); // rows without a limit say so, and exit 1
        benchmark::DoNotOptimize(out.str().size());
    }
}

void BM_TenThousandDoses(benchmark::State &state)
{
    static const SamplesFile samples(10000);
    runBatch(state, "dose", samples);
}

void BM_TenThousandUncertainties(benchmark::State &state)
{
    static const SamplesFile samples(10000);
    runBatch(state, "uncertainty", samples);
}

void BM_TenThousandMerkleAndDelta(benchmark::State &state)
{
    static const SamplesFile samples(10000);
    runBatch(state, "uncertainty", samples, "merkle,delta");
}

void BM_MillionDoses(benchmark::State &state)
{
    static const SamplesFile samples(1000000);
    runBatch(state, "dose", samples);
}

// compare.sh's samples file.
const std::string &millionSamplesText()
{
    static const std::string text = [] {
        std::ostringstream out;
        out << "sample,aberrations,cells\n";
        for (int i = 1; i <= 1000000; ++i)
            out << "S" << i << ',' << (i * 37) % 420 << ',' << 200 + (i * 53) % 1800 << '\n';
        return out.str();
    }();
    return text;
}

// The part of the batch no other thread can take: its samples read, one after the other.
void BM_MillionSamplesRead(benchmark::State &state)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        std::istringstream in(millionSamplesText());
        orbela::SampleReader reader(in);
        orbela::SampleInput sample;
        std::string error;
        while (reader.next(sample, error))
            ++rows;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}

// compare.sh's samples, read as the batch reads them.
const std::vector<orbela::SampleInput> &millionSamplesRead()
{
    static const std::vector<orbela::SampleInput> samples = [] {
        std::istringstream in(millionSamplesText());
        orbela::SampleReader reader(in);
        std::vector<orbela::SampleInput> read;
        orbela::SampleInput sample;
        std::string error;
        while (reader.next(sample, error))
            read.push_back(sample);
        return read;
    }();
    return samples;
}

// The rows of the million doses computed, without the reading and the writing: range(0) threads,
// 0 for one a CPU the process may use.
void BM_MillionDosesComputed(benchmark::State &state)
{
    orbela::setFormatSettings({'.', ""}); // orbela-calc's
    orbela::PlainMainFields plain = orbela::cli::startedMainFields();
    orbela::cli::Shown shown;
    orbela::cli::Calibration calibration;
    calibration.dataFile = ORBELA_EXAMPLES_DIR "/calibration-example.dat";
    orbela::cli::calibrate(plain, calibration, shown);
    if (!shown.ok()) {
        state.SkipWithError("the example calibration did not fit");
        return;
    }
    const std::vector<orbela::SampleInput> &samples = millionSamplesRead();
    const auto threads = static_cast<unsigned>(state.range(0));
    orbela::ParallelFor pool(threads);
    const std::size_t chunk = orbela::cli::kDoseRowsPace.chunk;
    std::vector<orbela::cli::BatchLine> lines(chunk);
    const std::string noError;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A batch reads the curve once and meets each count afresh.
        const orbela::cli::DoseRows doses(plain, false);
        for (std::size_t from = 0; from < samples.size(); from += chunk) {
            const std::size_t n = std::min(chunk, samples.size() - from);
            pool.run(
                n, [&](std::size_t i) { lines[i] = doses.row(samples[from + i], noError); },
                orbela::cli::kDoseRowsPace.grain);
            bytes += lines[0].line.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
    state.counters["threads"] = static_cast<double>(pool.threads());
}

} // namespace

BENCHMARK(BM_MillionSamplesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionDosesComputed)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenThousandDoses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandUncertainties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandMerkleAndDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionDoses)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
