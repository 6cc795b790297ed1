// Loading a data file reads its first 60 numbers and stops: a file with a huge tail after its data
// costs what a small one costs. Compare the two timings; their ratio should stay near 1.
#include "calibration/data_file.h"
#include "calibration/data_file_commands.h"
#include "common/number_format.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Small data files are written to the temporary directory and loaded repeatedly through the same
// command, with recorded answers in place of a file dialog. twentyRows supplies the 60 numbers,
// makeFile puts an optional tail behind them, and loadFile times the loads. The two load
// benchmarks differ only in the length of that tail. Number formatting is timed separately and
// touches no file.
std::string twentyRows()
{
    std::string text;
    for (int row = 1; row <= 20; ++row)
        text += std::to_string(row * 0.25) + "\t" + std::to_string(row * 7) + "\t500\r\n";
    return text;
}

std::string makeFile(const char *name, std::size_t tailBytes)
{
    const auto path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream out(path, std::ios::binary);
    out << twentyRows();
    const std::string block(1 << 20, 'x');
    // The tail grows by whole blocks of 1 MiB, so a size in between is rounded up, and 0 writes no
    // tail.
    for (std::size_t written = 0; written < tailBytes; written += block.size())
        out << block;
    return path;
}

void loadFile(benchmark::State &state, const std::string &path)
{
    orbela::PlainMainFields plain;
    orbela::MainFields main = plain.fields();
    orbela::RecordingUi ui;
    for (auto _ : state) {
        // One path is queued before each load, keeping answers and loads in step.
        ui.fileAnswers.push_back(path);
        orbela::loadDataFileCommand(main, ui);
        benchmark::DoNotOptimize(main.fit.CalibPointCount);
    }
    // A single message from any pass marks the whole run as failed, so the time of a refused load
    // is not taken for a result.
    if (!ui.messages.empty())
        state.SkipWithError("the file did not load");
}

void BM_LoadSmallFile(benchmark::State &state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count; the file is written on the first call only.
    static const std::string path = makeFile("orbela-bench-small.dat", 0);
    loadFile(state, path);
}

void BM_LoadFileWithHugeTail(benchmark::State &state)
{
    static const std::string path = makeFile("orbela-bench-tail.dat", std::size_t(256) << 20);
    loadFile(state, path);
}

void BM_FormatGeneral(benchmark::State &state)
{
    orbela::Extended v = 0.00287153239575L;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orbela::formatGeneral(v));
        // The small step gives each pass a different number to format.
        v += 1e-9L;
    }
}

} // namespace

BENCHMARK(BM_LoadSmallFile);
BENCHMARK(BM_LoadFileWithHugeTail);
BENCHMARK(BM_FormatGeneral);
BENCHMARK_MAIN();
