// orbela-calc dose: the dose of one observation, or of a batch of samples (--samples) written
// as CSV (and with --xlsx as a spreadsheet), as the main window's Count gives them.
#include "assessment/batch_spreadsheet.h"
#include "assessment/batch_triage.h"
#include "assessment/curve_uncertainty_command.h"
#include "cli/calc_common.h"
#include "cli/dose_rows.h"
#include "cli/subcommand.h"
#include "common/csv_writer.h"
#include "common/file_input.h"
#include "common/samples_csv.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace orbela::cli {

DoseRows::DoseRows(const PlainMainFields &calibrated, bool sheet)
    // The count's limits, the Count's dose limits, no bands.
    : m_columns(batchColumns({}, BatchColumn::kDoseSamples))
    // The curve read once for the batch, the limits of a count computed once.
    , m_counter(curveOf(calibrated))
    , m_sheet(sheet)
{ }

BatchLine DoseRows::row(const SampleInput &sample, const std::string &readError) const
{
    // A malformed record fails alone: its row says why, and the batch goes on.
    BatchRow counted;
    counted.input = sample;
    if (readError.empty())
        counted.count = m_counter.count(sample.aberrations, sample.cells);
    else
        counted.count.error = readError;
    // What was copied from the file is text, never a formula; the results are numbers.
    BatchLine row;
    row.line = csvLine(m_columns, counted) + "\r\n";
    row.flags = !counted.count.estimated() ? kFailed : counted.count.closedForm ? kClosedForm : 0u;
    if (m_sheet)
        row.cells = sheetRow(m_columns, counted);
    return row;
}

namespace {

// Without an estimate (too many aberrations for the limits) there is no yield and no dose to
// print: the values are empty in JSON and left out of the text.
std::vector<Value> doseValues(PlainMainFields &plain, bool estimated = true)
{
    const ShownCountTexts shown = readShownCount(plain.fields());
    auto text = [&](const std::string &value) { return estimated ? value : std::string(); };
    return {
        {"Aberrations per cell:", "yield", text(shown.yield), true},
        {"95% LCL of aberrations:", "count_lcl", text(shown.countLcl), true},
        {"95% UCL of aberrations:", "count_ucl", text(shown.countUcl), true},
        {"Estimated dose [Gy]: ", "dose", text(shown.dose), true},
        {"95% LCL (Gy):", "dose_lcl", text(shown.doseLcl), true},
        {"95% UCL (Gy):", "dose_ucl", text(shown.doseUcl), true},
    };
}

int runSamples(const PlainMainFields &calibrated, const std::string &path, const std::string &xlsx,
               std::ostream &out, std::ostream &err)
{
    // A pipe is a script's way to hand over a batch; a device or a folder is refused.
    FileInput file(path, FileInput::Accept::RegularFileOrPipe);
    SampleReader reader(file.stream());

    const DoseRows doses(calibrated, !xlsx.empty());
    // Written row by row as the CSV is, so that memory does not grow with the batch.
    std::optional<BatchWorkbook> sheet;
    if (!xlsx.empty())
        sheet.emplace(xlsx, columnKeys(doses.columns()));
    RowWriter rows(out, csvHeader(doses.columns()) + "\r\n");
    long failed = 0;
    long closedForm = 0;
    long samples = 0;
    auto compute = [&doses](const SampleInput &sample, const std::string &error) {
        return doses.row(sample, error);
    };
    writeBatchRows(
        reader, rows, compute,
        [&](BatchLine &row) {
            ++samples;
            failed += (row.flags & DoseRows::kFailed) != 0;
            closedForm += (row.flags & DoseRows::kClosedForm) != 0;
            if (sheet)
                sheet->add(row.cells);
        },
        kDoseRowsPace);
    if (sheet) {
        PlainMainFields plain = calibrated;
        MainFields main = plain.fields();
        const CurveTexts curve = readMainCurve(main);
        sheet->commit({curve.c, curve.b, curve.a, knownCurveUncertainty(main)}, nullptr,
                      spreadsheetDateNow());
    }
    // The CSV has no note column: what the batch window notes per row is said once here.
    if (closedForm > 0)
        err << closedForm << " of " << samples << " samples have " << kClosedFormNote << '\n';
    if (failed > 0) {
        err << failed << " of " << samples
            << " samples could not be estimated; see their error column\n";
        return 1;
    }
    return 0;
}

class DoseSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand("dose", "Estimate the dose of an observation");
        m_calibration.add(*m_command);
        m_aberrationsOption
            = m_command->add_option("--aberrations", m_aberrations, "Aberrations observed");
        CLI::Option *cellsOption = m_command->add_option("--cells", m_cells, "Cells scored");
        m_samplesOption = m_command->add_option(
            "--samples", m_samplesFile, "CSV file of samples: columns sample,aberrations,cells");
        CLI::Option *jsonOption = m_command->add_flag("--json", m_json, "Write one JSON object");
        m_command
            ->add_option("--xlsx", m_xlsx,
                         "With --samples: also write the rows into this spreadsheet (xlsx)")
            ->needs(m_samplesOption)
            ->check(nonEmptyName());
        m_aberrationsOption->needs(cellsOption);
        cellsOption->needs(m_aberrationsOption);
        m_samplesOption->excludes(m_aberrationsOption)->excludes(cellsOption)->excludes(jsonOption);
        return m_command;
    }

    void check() override
    {
        m_calibration.check(m_command->get_name());
        if (!m_aberrationsOption->count() && !m_samplesOption->count())
            throw CLI::ValidationError("dose",
                                       "give --aberrations and --cells, or --samples SAMPLES.csv");
        checkDistinctFiles({{"--xlsx", m_xlsx}},
                           {{"--samples", m_samplesFile},
                            {"--calibration", m_calibration.given().dataFile.value_or("")}});
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_calibration.given(), shown);
        if (m_samplesOption->count()) {
            // A failed calibration ends a batch before its header is written, so `out` stays
            // empty.
            if (!shown.ok())
                return finish(err, shown);
            // Whatever stops the batch, such as a failed write, becomes one line on `err` and
            // status 1; rows written before it remain in `out`.
            try {
                return runSamples(plain, m_samplesFile, m_xlsx, out, err);
            } catch (const std::exception &error) {
                err << error.what() << '\n';
                return 1;
            }
        }
        bool estimated = true;
        // Count is pressed only on a good calibration. NotEstimated blanks the values, while the
        // messages in `shown` are still printed and set the exit status.
        if (shown.ok())
            estimated = count(plain, m_aberrations, m_cells, shown) != CountOutcome::NotEstimated;
        print(out, doseValues(plain, estimated), shown, m_json);
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_aberrations, m_cells, m_samplesFile, m_xlsx;
    bool m_json = false;
    CLI::Option *m_aberrationsOption = nullptr;
    CLI::Option *m_samplesOption = nullptr;
};

} // namespace

std::unique_ptr<Subcommand> makeDoseSubcommand()
{
    return std::make_unique<DoseSubcommand>();
}

} // namespace orbela::cli
