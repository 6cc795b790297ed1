// orbela-calc on a batch of 10 000 samples against the example calibration: well under a second.
#include "cli/calc.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct SamplesFile
{
    std::string path
        = (std::filesystem::temp_directory_path() / "orbela-bench-samples.csv").string();
    SamplesFile()
    {
        std::ofstream out(path);
        out << "sample,aberrations,cells\n";
        for (int i = 0; i < 10000; ++i)
            out << "S" << i << ',' << (i * 37) % 301 << ',' << 100 + (i * 53) % 1900 << '\n';
    }
    ~SamplesFile() { std::filesystem::remove(path); }
};

void BM_TenThousandSamples(benchmark::State &state)
{
    static const SamplesFile samples;
    const char *argv[] = {"orbela-calc",   "dose",
                          "--calibration", ORBELA_EXAMPLES_DIR "/calibration-example.dat",
                          "--samples",     samples.path.c_str()};
    for (auto _ : state) {
        std::ostringstream out, err;
        if (orbela::cli::runCalc(6, argv, out, err) != 0)
            state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str().size());
    }
}

} // namespace

BENCHMARK(BM_TenThousandSamples)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
