// The batch window's work on a large batch: the Count of 10 000 rows and their CSV, the report of
// 10 000 rows prepared in the worker and shown (target: under 1 s in all; the window's thread's
// share a few tens of milliseconds even at 100 000 rows), and the chart of 100 000 counted rows
// built and painted (target: under 0.5 s).
#include "assessment/batch_chart.h"
#include "assessment/batch_triage.h"
#include "calibration/data_file_commands.h"
#include "common/parallel_for.h"
#include "reports/report_window.h"

#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

// The IAEA example curve's covariance, so the rows carry Merkle limits as a fit's would.
orbela::BatchUncertainty uncertainty()
{
    orbela::UncertaintyInput curve;
    curve.c = 0.0012803190139270176;
    curve.b = 0.0210387243280200226;
    curve.a = 0.0630325340436019010;
    curve.covariance = {2.2222314035235048e-07L, -9.9490438104176328e-07L, 4.3799444985566825e-07L,
                        2.6601012699432389e-05L, -1.5104938204460767e-05L, 1.6059139496172697e-05L};
    return orbela::BatchUncertainty(curve);
}

std::vector<orbela::SampleInput> sampleInputs(int n)
{
    std::vector<orbela::SampleInput> inputs;
    for (int i = 0; i < n; ++i)
        inputs.push_back({std::string("person ").append(std::to_string(i)), std::to_string(i % 301),
                          std::to_string(50 + (i * 37) % 951)});
    return inputs;
}

std::vector<orbela::BatchRow> countedRows(int n)
{
    const orbela::PlainMainFields plain = calibrated();
    const orbela::TriageBands bands;
    const auto known = uncertainty();
    std::vector<orbela::BatchRow> rows;
    for (const auto &input : sampleInputs(n))
        rows.push_back(orbela::computeRow(plain, input, bands, known));
    return rows;
}

// The Count and the triage of 10 000 rows with Merkle's limits and the posterior, on one core
// and, as the window's worker counts them, on every core the process may use (target: under
// 0.3 s); and of 50 000 rows on every core (target: under 1 s where 15 cores are free).
void BM_CountRows(benchmark::State &state)
{
    const orbela::PlainMainFields plain = calibrated();
    const auto inputs = sampleInputs(static_cast<int>(state.range(1)));
    const orbela::TriageBands bands;
    const auto known = uncertainty();
    const bool everyCore = state.range(0) != 0;
    orbela::ParallelFor pool(everyCore ? 0 : 1);
    for (auto _ : state) {
        std::vector<orbela::BatchRow> rows(inputs.size());
        pool.run(inputs.size(), [&](std::size_t i) {
            rows[i] = orbela::computeRow(plain, inputs[i], bands, known);
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

// The CSV of 10 000 counted rows (target: under 50 ms).
void BM_ExportTenThousand(benchmark::State &state)
{
    const auto rows = countedRows(10000);
    const orbela::TriageBands bands;
    for (auto _ : state)
        benchmark::DoNotOptimize(orbela::batchCsv(rows, bands));
}

const orbela::BatchCalibration &calibration()
{
    static const orbela::BatchCalibration record {"0.0012803190139270176", "0.0210387243280200226",
                                                  "0.0630325340436019010", uncertainty().curve()};
    return record;
}

// The worker's share: the report's lines and their document, laid out.
void BM_ReportPrepared(benchmark::State &state)
{
    const auto rows = countedRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto lines = orbela::batchReportLines(rows, calibration(), orbela::TriageBands {});
        benchmark::DoNotOptimize(orbela::TForm2::layOutLines(lines, QThread::currentThread(),
                                                             [](std::size_t) { return true; }));
    }
}

// The window thread's share: the report window takes the document and paints it.
void BM_ReportShown(benchmark::State &state)
{
    const auto rows = countedRows(static_cast<int>(state.range(0)));
    const auto lines = orbela::batchReportLines(rows, calibration(), orbela::TriageBands {});
    for (auto _ : state) {
        state.PauseTiming();
        auto document = orbela::TForm2::layOutLines(lines, QThread::currentThread(),
                                                    [](std::size_t) { return true; });
        orbela::TForm2 report;
        report.show();
        QApplication::processEvents();
        state.ResumeTiming();
        report.addLaidOutLines(lines, std::move(document));
        QApplication::processEvents();
        benchmark::DoNotOptimize(report.RichEdit1->grab());
    }
}

void BM_ChartHundredThousand(benchmark::State &state)
{
    const auto rows = countedRows(100000);
    const orbela::TriageBands bands;
    std::vector<orbela::BatchChart::Point> points;
    for (const auto &row : rows)
        if (row.count.estimated())
            points.push_back({row.count.doseValue, row.merkleLclValue.value_or(0),
                              row.merkleUclValue.value_or(0)});
    for (auto _ : state) {
        orbela::BatchChart chart(nullptr);
        chart.resize(900, 300);
        chart.show(points, bands, true);
        benchmark::DoNotOptimize(chart.grab());
    }
}

} // namespace

BENCHMARK(BM_CountRows)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({1, 50000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPrepared)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportShown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartHundredThousand)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
