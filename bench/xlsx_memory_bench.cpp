// The peak memory of `orbela-calc dose --samples` on a batch of 1 048 575 rows (a sheet's most),
// with --xlsx and without. Target: at most 100 MB with --xlsx (the workbook is written row by row
// in libxlsxwriter's constant-memory mode; kept whole, it took 1.73 GB). Each run is a process of
// its own, so its peak resident size is its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1048575;
constexpr double kLimitMb = 100;

struct Scratch
{
    fs::path folder;
    std::string samples;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "orbela-bench-xlsx-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        samples = (folder / "samples.csv").string();
        std::ofstream out(samples);
        out << "sample,aberrations,cells\n";
        for (int i = 0; i < kRows; ++i)
            out << "S" << i << ',' << (i * 37) % 451 << ',' << 100 + (i * 53) % 1900 << '\n';
    }
    ~Scratch() { fs::remove_all(folder); }
};

// Runs orbela-calc in a child and gives its peak resident size in MB (0 where it failed to run).
double peakMb(const std::vector<std::string> &args)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char *> argv {const_cast<char *>(ORBELA_CALC)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(ORBELA_CALC, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) > 1)
        return 0;
    return double(usage.ru_maxrss) / 1024; // kB
}

void run(benchmark::State &state, bool xlsx)
{
    static const Scratch scratch;
    std::vector<std::string> args {"dose", "--calibration",
                                   ORBELA_EXAMPLES_DIR "/calibration-example.dat", "--samples",
                                   scratch.samples};
    const std::string book = (scratch.folder / "out.xlsx").string();
    if (xlsx)
        args.insert(args.end(), {"--xlsx", book});
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, peakMb(args));
    state.counters["peak_MB"] = peak;
    if (peak == 0)
        state.SkipWithError("orbela-calc did not run");
    else if (xlsx && peak > kLimitMb)
        state.SkipWithError("the peak memory is above 100 MB");
}

void BM_MillionRowsPeakMemory(benchmark::State &state)
{
    run(state, false);
}

void BM_MillionRowsWithXlsxPeakMemory(benchmark::State &state)
{
    run(state, true);
}

BENCHMARK(BM_MillionRowsPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MillionRowsWithXlsxPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
