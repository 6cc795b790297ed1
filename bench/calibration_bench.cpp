// Loading a data file reads its first 60 numbers and stops: a file with a huge tail after its data
// costs what a small one costs (compare the two timings; their ratio should stay near 1). The fit
// of a full table, with its curve and goodness of fit, answers at once (well under a millisecond).
#include "calibration/data_file.h"
#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"
#include "common/number_format.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
        ui.fileAnswers.push_back(path);
        orbela::loadDataFileCommand(main, ui);
        benchmark::DoNotOptimize(main.fit.CalibPointCount);
    }
    if (!ui.messages.empty())
        state.SkipWithError("the file did not load");
}

// A file made once for the run and removed as the program ends.
struct BenchFile
{
    std::string path;
    ~BenchFile() { std::filesystem::remove(path); }
};

void BM_LoadSmallFile(benchmark::State &state)
{
    static const BenchFile file {makeFile("orbela-bench-small.dat", 0)};
    loadFile(state, file.path);
}

void BM_LoadFileWithHugeTail(benchmark::State &state)
{
    static const BenchFile file {makeFile("orbela-bench-tail.dat", std::size_t(256) << 20)};
    loadFile(state, file.path);
}

void BM_FormatGeneral(benchmark::State &state)
{
    orbela::Extended v = 0.00287153239575L;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orbela::formatGeneral(v));
        v += 1e-9L;
    }
}

void BM_FitTwentyRows(benchmark::State &state)
{
    orbela::PlainMainFields plain;
    for (int row = 1; row <= 20; ++row) {
        plain.StringGrid1.setCell(0, row, orbela::formatGeneral(row * 0.25L));
        plain.StringGrid1.setCell(1, row, std::to_string(row * row * 3 + row));
        plain.StringGrid1.setCell(2, row, "500");
    }
    orbela::MainFields main = plain.fields();
    orbela::RecordingUi ui;
    for (auto _ : state) {
        orbela::fitCommand(main, ui);
        benchmark::DoNotOptimize(plain.Edit1.text());
    }
    if (!ui.messages.empty())
        state.SkipWithError(ui.messages.front().c_str());
}

} // namespace

BENCHMARK(BM_LoadSmallFile);
BENCHMARK(BM_FitTwentyRows);
BENCHMARK(BM_LoadFileWithHugeTail);
BENCHMARK(BM_FormatGeneral);
BENCHMARK_MAIN();
