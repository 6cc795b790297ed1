// The readers on the largest inputs they take (the bounds in README.md): each well under a second.
#include "calibration/data_file.h"
#include "common/samples_csv.h"
#include "reports/rtf.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string repeated(const std::string &piece, std::size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

// A samples file of a million rows, record by record, as orbela-calc reads it.
void BM_SamplesCsvMillionRows(benchmark::State &state)
{
    std::string bytes = "sample,aberrations,cells\r\n";
    for (int i = 0; i < 1'000'000; ++i)
        bytes += "S" + std::to_string(i) + "," + std::to_string(i % 301) + ",500\r\n";
    for (auto _ : state) {
        std::istringstream in(bytes);
        orbela::CsvReader reader(in);
        std::vector<std::string> record;
        long records = 0;
        while (reader.next(record))
            ++records;
        benchmark::DoNotOptimize(records);
    }
}

// A report of as many lines as the report window opens, as plain text and as RTF.
void BM_ReportOfTheMostLines(benchmark::State &state)
{
    const std::string line = "\tDose 1.2345 Gy, 95% limits 0.9012 to 1.5678, yield 0.2 per cell";
    const std::string bytes = state.range(0) == 0
        ? repeated(line + "\r\n", orbela::kReportLimits.lines)
        : orbela::writeRtf(std::vector<std::string>(orbela::kReportLimits.lines, line));
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::readReportFile(bytes).size());
}

// RTF groups nested a million deep.
void BM_RtfNestedAMillionDeep(benchmark::State &state)
{
    const std::string bytes
        = "{\\rtf1 " + std::string(1'000'000, '{') + "x" + std::string(1'000'000, '}') + "text}";
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::readReportFile(bytes).size());
}

// A data file whose numbers stand behind 16 MiB of white space: read to its 60th number.
void BM_DataFileBehindWhiteSpace(benchmark::State &state)
{
    const std::string bytes = std::string(16 << 20, ' ') + repeated("1.5 7 480 ", 20);
    for (auto _ : state) {
        std::istringstream in(bytes);
        benchmark::DoNotOptimize(
            orbela::readDataFile(in, [](int, int, orbela::Extended) {}).placedValues);
    }
}

} // namespace

BENCHMARK(BM_SamplesCsvMillionRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportOfTheMostLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfNestedAMillionDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileBehindWhiteSpace)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
