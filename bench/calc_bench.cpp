// orbela-calc on batches against the example calibration, on every core the process may use
// (taskset -c 0 for the one-core figures): 10 000 doses, 10 000 samples with every method, the
// same with Merkle's limits and the delta method alone (--methods merkle,delta), and 1 000 000
// doses (in memory that does not grow with the file). The speeds to reach, as ratios against the
// peers of bench/peers/ (compare.sh times them as whole processes): 1 000 000 doses at least 2x
// faster than the R peer on one core and 6x faster on 15 cores than on one; Merkle and the delta
// method at least 2x faster than the SciPy peer on one core, 10x on 15 cores; with the posterior,
// 10 000 samples in 1 s on one core and 0.1 s on 15.
#include "cli/calc.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

} // namespace

BENCHMARK(BM_TenThousandDoses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandUncertainties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenThousandMerkleAndDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionDoses)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
