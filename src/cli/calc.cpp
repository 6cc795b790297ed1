#include "cli/calc.h"

#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"
#include "calibration/fit_summary.h"
#include "calibration/main_fields.h"
#include "cli/samples_csv.h"
#include "common/atomic_file.h"
#include "common/file_input.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/plain_fields.h"
#include "common/version.h"
#include "dose/count_command.h"
#include "reports/main_report.h"
#include "reports/rtf.h"
#include "tools/g_function.h"
#include "tools/minimum_cells.h"
#include "tools/odds_ratio.h"
#include "tools/partial_body.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// What a run showed the user: the messages and the error boxes, in order.
struct Shown
{
    std::vector<std::string> texts;
    bool ok() const { return texts.empty(); }
};

// Runs a command as a window would: its messages and an error that ends it are what it showed.
void runShowing(Shown &shown, RecordingUi &ui, const std::function<void()> &command)
{
    const std::size_t before = ui.messages.size();
    try {
        command();
    } catch (const std::exception &error) {
        for (std::size_t i = before; i < ui.messages.size(); ++i)
            shown.texts.push_back(ui.messages[i]);
        shown.texts.push_back(error.what());
        return;
    }
    for (std::size_t i = before; i < ui.messages.size(); ++i)
        shown.texts.push_back(ui.messages[i]);
}

struct Calibration
{
    std::optional<std::string> dataFile;
    std::string c, b, a;
};

// Loads and fits a data file ("Select file", then "Fit coefficients / Plot graph"), or types the
// coefficients. Returns the number of estimates of the fit, 0 when none was made.
int calibrate(PlainMainFields &plain, const Calibration &calibration, Shown &shown)
{
    MainFields main = plain.fields();
    RecordingUi ui;
    if (!calibration.dataFile) {
        plain.Edit1.setText(calibration.c);
        plain.Edit2.setText(calibration.b);
        plain.Edit3.setText(calibration.a);
        return 0;
    }
    ui.fileAnswers.push_back(*calibration.dataFile);
    runShowing(shown, ui, [&] { loadDataFileCommand(main, ui); });
    if (!shown.ok())
        return 0;
    int estimates = 0;
    runShowing(shown, ui, [&] {
        if (const auto fit = fitCommand(main, ui))
            estimates = fit->K;
    });
    return estimates;
}

CountOutcome count(PlainMainFields &plain, const std::string &aberrations, const std::string &cells,
                   Shown &shown)
{
    MainFields main = plain.fields();
    RecordingUi ui;
    plain.Edit4.setText(aberrations);
    plain.Edit5.setText(cells);
    CountOutcome outcome = CountOutcome::Refused;
    runShowing(shown, ui, [&] { outcome = countCommand(main, ui); });
    return outcome;
}

struct Value
{
    const char *label; // as the window or the report labels it
    const char *key;
    std::string text;
    bool leftOutWhenEmpty = false; // a value the window would not show: no line in the text
};

std::string joinedTexts(const Shown &shown)
{
    std::string joined;
    for (const auto &text : shown.texts)
        joined += (joined.empty() ? "" : " | ") + text;
    return joined;
}

// `joinedMessage` adds "message": the messages in one text, as a spreadsheet cell takes them.
void print(std::ostream &out, const std::vector<Value> &values, const Shown &shown, bool json,
           bool joinedMessage = false)
{
    if (json) {
        Json object = Json::object();
        for (const auto &v : values)
            object[v.key] = v.text;
        object["messages"] = shown.texts;
        if (joinedMessage)
            object["message"] = joinedTexts(shown);
        // A message may quote a file name that is not UTF-8: its bad bytes become U+FFFD
        // instead of ending the program.
        out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    for (const auto &v : values)
        if (!(v.leftOutWhenEmpty && v.text.empty()))
            out << v.label << ' ' << v.text << '\n';
}

std::vector<Value> fitValues(PlainMainFields &plain, int estimates, Shown &shown)
{
    std::vector<Value> values {
        {"c =", "c", plain.Edit1.text()},
        {"b =", "b", plain.Edit2.text()},
        {"a =", "a", plain.Edit3.text()},
    };
    FitSummary summary;
    try {
        summary = fitSummary(plain.fit);
    } catch (const std::exception &error) {
        shown.texts.push_back(error.what());
    }
    // A refused fit has no statistics: empty in JSON, left out of the text.
    values.push_back({"sd(c) =", "sd_c", summary.sdC, true});
    values.push_back({"sd(b) =", "sd_b", summary.sdB, true});
    values.push_back({"sd(a) =", "sd_a", summary.sdA, true});
    values.push_back({"Chi-square =", "chi_square", summary.chiSquare, true});
    values.push_back({"Degrees of freedom =", "degrees_of_freedom", summary.degreesOfFreedom});
    values.push_back(
        {"Level of significance = 5%   :", "critical_value", summary.criticalValue, true});
    values.push_back({"Calibration points =", "points", formatInteger(plain.fit.CalibPointCount)});
    values.push_back({"Estimates =", "estimates", formatInteger(estimates)});
    return values;
}

// Without an estimate (too many aberrations for the limits) there is no yield and no dose to
// print: the values are empty in JSON and left out of the text.
std::vector<Value> doseValues(PlainMainFields &plain, bool estimated = true)
{
    auto text = [&](const TextField &field) { return estimated ? field.text() : std::string(); };
    return {
        {"Aberrations per cell:", "yield", text(plain.Edit9), true},
        {"95% LCL of aberrations:", "count_lcl", text(plain.Edit10), true},
        {"95% UCL of aberrations:", "count_ucl", text(plain.Edit11), true},
        {"Estimated dose [Gy]: ", "dose", text(plain.Edit6), true},
        {"95% LCL (Gy):", "dose_lcl", text(plain.Edit7), true},
        {"95% UCL (Gy):", "dose_ucl", text(plain.Edit8), true},
    };
}

// The partial-body window's texts, in the order it shows them; the total of cells is not shown
// there and carries the report's label. The "Results" group, which the window hides after a
// Poissonian or underdispersed verdict, is empty in JSON and left out of the text then, as are
// the partial body dose and percent where Dolphin's method does not apply.
std::vector<Value> pbeValues(const PlainPbeFields &pbe)
{
    auto result = [&](const TextField &field) {
        return pbe.resultsVisible.value() ? field.text() : std::string();
    };
    return {
        {"Sum of aberrations:", "sum_of_aberrations", pbe.Edit1.text()},
        {"Mean aberrations per cell:", "mean_aberrations_per_cell", pbe.Edit18.text()},
        {"Aberrant cells:", "aberrant_cells", pbe.Edit11.text()},
        {"Non-aberrant cells:", "non_aberrant_cells", pbe.Edit3.text()},
        {"Total number of cells:", "total_cells", pbe.Edit2.text()},
        {"Dispersion index:", "dispersion_index", pbe.Edit23.text()},
        {"u - value:", "u_value", pbe.Edit14.text()},
        {"Distribution is Poissonian:", "poissonian", pbe.Edit21.text()},
        {"Dose to whole body:", "whole_body_dose", pbe.Edit16.text()},
        {"Yield to exposed fraction:", "yield_to_exposed_fraction", result(pbe.Edit10), true},
        {"Partial body dose:", "partial_body_dose", result(pbe.Edit6), true},
        {"Percent of body exposed:", "percent_of_body_exposed", result(pbe.Edit17), true},
    };
}

// The counts of --counts, as typed: one a class, empty ones kept (Count reads them as 0).
std::vector<std::string> splitCounts(const std::string &list)
{
    std::vector<std::string> counts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        counts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return counts;
        start = comma + 1;
    }
}

// "PBE" on the calibrated main window, the counts and D0 typed, then "Count". When the
// calibration failed, the window keeps its start texts.
void runPbe(PlainMainFields &plain, PlainPbeFields &window, const std::vector<std::string> &counts,
            const std::optional<std::string> &d0, Shown &shown)
{
    MainFields main = plain.fields();
    PbeFields pbe = window.fields();
    setUpPbeFields(pbe);
    if (!shown.ok())
        return;
    // The opener's check: the window does not open on a main window without coefficients.
    for (const TextField *field : {&plain.Edit1, &plain.Edit2, &plain.Edit3}) {
        if (field->text().empty()) {
            shown.texts.push_back(kFitFirstMessage);
            return;
        }
    }
    pbeOpen(pbe, main);
    for (std::size_t i = 0; i < counts.size(); ++i)
        window.StringGrid1.setCell(1, static_cast<int>(i) + 1, counts[i]);
    if (d0)
        window.Edit19.setText(*d0);
    RecordingUi ui;
    runShowing(shown, ui, [&] { pbeCountCommand(pbe, main, ui); });
}

// The MCELL window opened on the calibrated fields, with the dose and cells typed, counted.
std::vector<Value> runMcell(PlainMainFields &plain, const std::string &dose,
                            const std::string &cells, Shown &shown)
{
    MainFields main = plain.fields();
    PlainMcellFields window;
    McellFields mcell = window.fields();
    std::string handedOn;
    auto values = [&] {
        return std::vector<Value> {
            {"Aberrations per cell: ", "aberrations_per_cell", window.Edit3.text()},
            {"Aberrations handed on:", "aberrations", handedOn},
            {"95% LCL of dose (Gy):", "dose_lcl", window.Edit4.text()},
            {"95% UCL of dose (Gy):", "dose_ucl", window.Edit5.text()},
        };
    };
    if (!shown.ok())
        return values();
    // The opener's checks: coefficients present, and a copy of them that reads.
    for (const TextField *field : {&plain.Edit1, &plain.Edit2, &plain.Edit3}) {
        if (field->text().empty()) {
            shown.texts.push_back(kFitFirstMessage);
            return values();
        }
    }
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        window.coefficients = takeMcellCoefficients(main);
        mcellOpen(mcell, main);
        window.Edit1.setText(dose);
        window.Edit2.setText(cells);
        handedOn = mcellCountCommand(mcell, main, ui);
    });
    return values();
}

// The G-function window opened on the calibrated main window with the observation typed there,
// t and t0 typed, counted. When the calibration failed, the window keeps its start texts.
std::vector<Value> runGfunction(PlainMainFields &plain, const std::string &t, const std::string &t0,
                                const std::string &aberrations, const std::string &cells,
                                Shown &shown)
{
    MainFields main = plain.fields();
    PlainGFunctionFields window;
    GFunctionFields gf = window.fields();
    setUpGFunctionFields(gf);
    auto values = [&] {
        return std::vector<Value> {
            {"x =", "x", window.Edit6.text()},
            {"G(x) =", "g", window.Edit7.text()},
            {"c = ", "c", window.Edit8.text()},
            {"b = ", "b", window.Edit9.text()},
            {"a = ", "a_g", window.Edit10.text()},
            {"Estimated dose with G-function [Gy]:", "dose_with_g", window.Edit13.text()},
            {"95% LCL with G-function (Gy):", "dose_with_g_lcl", window.Edit14.text()},
            {"95% UCL with G-function (Gy):", "dose_with_g_ucl", window.Edit15.text()},
            {"Estimated dose without G-function [Gy]:", "dose_without_g", window.Edit16.text()},
            {"95% LCL without G-function (Gy):", "dose_without_g_lcl", window.Edit17.text()},
            {"95% UCL without G-function (Gy):", "dose_without_g_ucl", window.Edit18.text()},
        };
    };
    if (!shown.ok())
        return values();
    plain.Edit4.setText(aberrations);
    plain.Edit5.setText(cells);
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        if (!gFunctionMayOpen(main, ui))
            return;
        gFunctionOpen(gf, main);
        window.Edit4.setText(t);
        window.Edit5.setText(t0);
        gFunctionCountCommand(gf, main, ui);
    });
    return values();
}

// The odds-ratio window opened on the calibrated main window with the observation typed there,
// the suspected dose typed, counted; the chart is not drawn.
std::vector<Value> runOdds(PlainMainFields &plain, const std::string &dose,
                           const std::string &aberrations, const std::string &cells, Shown &shown)
{
    MainFields main = plain.fields();
    PlainOddsRatioFields window;
    OddsRatioFields odds = window.fields();
    setUpOddsRatioFields(odds);
    auto values = [&] {
        return std::vector<Value> {
            {"Observed dicentrics (per 1000 cells):", "observed_per_1000", window.Edit4.text()},
            {"Expected dicentrics (per 1000 cells) for suspected dose:", "expected_per_1000",
             window.Edit15.text()},
            {"Chance of observing them at the observed frequency:", "chance_observed",
             window.Edit5.text()},
            {"Chance of observing them at the suspected dose:", "chance_suspected",
             window.Edit14.text()},
            {"Odds ratio:", "odds_ratio", window.Edit6.text()},
        };
    };
    if (!shown.ok())
        return values();
    plain.Edit4.setText(aberrations);
    plain.Edit5.setText(cells);
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        if (!oddsRatioMayOpen(main, ui))
            return;
        oddsRatioOpen(odds, main);
        window.Edit13.setText(dose);
        oddsRatioChances(odds, ui);
    });
    return values();
}

// The calibration options of every subcommand but fit: a data file to fit, or the three
// coefficients as typed.
struct CalibrationOptions
{
    Calibration typed;
    std::string file;
    CLI::Option *fileOption = nullptr;
    CLI::Option *cOption = nullptr;

    explicit CalibrationOptions(CLI::App *command)
    {
        fileOption = command->add_option("--calibration", file, "Fit this data file first");
        cOption = command->add_option("--c", typed.c, "Coefficient c, as typed");
        CLI::Option *b = command->add_option("--b", typed.b, "Coefficient b, as typed");
        CLI::Option *a = command->add_option("--a", typed.a, "Coefficient a, as typed");
        fileOption->excludes(cOption)->excludes(b)->excludes(a);
        cOption->needs(b)->needs(a);
        b->needs(cOption)->needs(a);
        a->needs(cOption)->needs(b);
    }
    CalibrationOptions(const CalibrationOptions &) = delete; // the options point into it
    CalibrationOptions &operator=(const CalibrationOptions &) = delete;

    // A usage mistake when neither was given.
    void check(const char *command) const
    {
        if (!fileOption->count() && !cOption->count())
            throw CLI::ValidationError(command, "give --calibration DATAFILE or --c, --b and --a");
    }

    // The calibration as given: the data file when one was named, else the typed coefficients.
    Calibration given() const
    {
        Calibration calibration = typed;
        if (fileOption->count())
            calibration.dataFile = file;
        return calibration;
    }
};

int finish(std::ostream &err, const Shown &shown)
{
    for (const auto &text : shown.texts)
        err << text << '\n';
    return shown.ok() ? 0 : 1;
}

// A column by its name in any case ("Sample", "ABERRATIONS"), as spreadsheets write headers.
std::size_t findColumn(const std::vector<std::string> &header, const char *name)
{
    auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    for (std::size_t i = 0; i < header.size(); ++i)
        if (lower(header[i]) == name)
            return i;
    throw std::runtime_error(std::string("the samples file has no column \"") + name + "\"");
}

int runSamples(PlainMainFields &calibrated, const std::string &path, std::ostream &out,
               std::ostream &err)
{
    // A pipe is a script's way to hand over a batch; a device or a folder is refused.
    FileInput file(path, FileInput::Accept::RegularFileOrPipe);
    CsvReader reader(file.stream());
    // The header is the first line that is not blank (the reader drops a byte-order mark).
    std::vector<std::string> header;
    do {
        if (!reader.next(header))
            throw std::runtime_error("the samples file is empty");
    } while (header.size() == 1 && header[0].empty());
    const std::size_t sampleColumn = findColumn(header, "sample");
    const std::size_t aberrationsColumn = findColumn(header, "aberrations");
    const std::size_t cellsColumn = findColumn(header, "cells");

    out << "sample,aberrations,cells,yield,count_lcl,count_ucl,dose,dose_lcl,dose_ucl,error\r\n";
    long failed = 0;
    long samples = 0;
    std::vector<std::string> record;
    for (;;) {
        // A malformed record fails alone: its row says why, and the batch goes on.
        std::string malformed;
        try {
            if (!reader.next(record))
                break;
        } catch (const CsvRecordError &error) {
            malformed = error.what();
            record.clear();
        }
        if (malformed.empty() && record.size() == 1 && record[0].empty())
            continue; // a blank line
        ++samples;
        auto field = [&](std::size_t column) {
            return column < record.size() ? record[column] : std::string();
        };
        Shown shown;
        std::vector<Value> values;
        if (!malformed.empty()) {
            shown.texts.push_back(malformed);
        } else if (record.size() <= std::max({sampleColumn, aberrationsColumn, cellsColumn})) {
            shown.texts.push_back("the line has fewer fields than the header");
        } else {
            PlainMainFields plain = calibrated;
            count(plain, field(aberrationsColumn), field(cellsColumn), shown);
            values = doseValues(plain);
        }
        std::string error;
        for (const auto &text : shown.texts)
            error += (error.empty() ? "" : " | ") + text;
        // What was copied from the file is text, never a formula; the results are numbers.
        out << csvTextField(field(sampleColumn)) << ',' << csvTextField(field(aberrationsColumn))
            << ',' << csvTextField(field(cellsColumn));
        for (std::size_t i = 0; i < 6; ++i)
            out << ',' << (shown.ok() ? csvField(values[i].text) : std::string());
        out << ',' << csvTextField(error) << "\r\n";
        if (!shown.ok())
            ++failed;
        // A full disk: the rest would be computed for nothing.
        if (!out)
            throw std::runtime_error("the output could not be written after "
                                     + std::to_string(samples)
                                     + " samples; the batch stopped there");
    }
    if (failed > 0) {
        err << failed << " of " << samples
            << " samples could not be estimated; see their error column\n";
        return 1;
    }
    return 0;
}

} // namespace

static int runCommands(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    // Texts on the command line and in files use the full stop, and output has no grouping.
    setFormatSettings(FormatSettings {'.', ""});

    CLI::App app {"ORBELA's calculations from the command line: the calibration fit, the dose of "
                  "one observation or of a batch of samples, the main report, the partial-body "
                  "exposure of a distribution of aberrations, the dose limits of a suspected "
                  "dose in a number of cells, the G-function correction of a protracted "
                  "exposure and the odds ratio of zero dose against a suspected dose, with the "
                  "texts the windows show.",
                  "orbela-calc"};
    app.set_version_flag("--version", std::string("orbela-calc ") + kVersion);
    app.require_subcommand(1);

    std::string fitFile;
    bool fitJson = false;
    CLI::App *fit = app.add_subcommand("fit", "Fit the calibration curve of a data file");
    fit->add_option("DATAFILE", fitFile, "Calibration data file")->required();
    fit->add_flag("--json", fitJson, "Write one JSON object");

    std::string aberrations, cells, samplesFile;
    bool doseJson = false;
    CLI::App *dose = app.add_subcommand("dose", "Estimate the dose of an observation");
    CalibrationOptions doseCalibration(dose);
    CLI::Option *aberrationsOption
        = dose->add_option("--aberrations", aberrations, "Aberrations observed");
    CLI::Option *cellsOption = dose->add_option("--cells", cells, "Cells scored");
    CLI::Option *samplesOption = dose->add_option(
        "--samples", samplesFile, "CSV file of samples: columns sample,aberrations,cells");
    CLI::Option *jsonOption = dose->add_flag("--json", doseJson, "Write one JSON object");
    aberrationsOption->needs(cellsOption);
    cellsOption->needs(aberrationsOption);
    samplesOption->excludes(aberrationsOption)->excludes(cellsOption)->excludes(jsonOption);

    std::string reportAberrations, reportCells, reportRtf;
    CLI::App *report = app.add_subcommand(
        "report", "Write the main report of a calibration and an observation, as the window does");
    CalibrationOptions reportCalibration(report);
    report->add_option("--aberrations", reportAberrations, "Aberrations observed")->required();
    report->add_option("--cells", reportCells, "Cells scored")->required();
    report->add_option("--rtf", reportRtf,
                       "Write the report into this RTF file, as the window saves it");

    std::string pbeCountList, pbeD0;
    bool pbeJson = false;
    CLI::App *pbe = app.add_subcommand(
        "pbe",
        "Test a distribution of aberrations among cells for partial-body exposure, as the "
        "PBE window does");
    CalibrationOptions pbeCalibration(pbe);
    pbe->add_option("--counts", pbeCountList,
                    "Cells with 0, 1, ... 10 aberrations, separated by commas (N0,N1,...,N10); "
                    "classes left out count 0")
        ->required();
    CLI::Option *d0Option
        = pbe->add_option("--d0", pbeD0, "Mean lethal dose D0 in Gy, as typed (default 2.7)");
    pbe->add_flag("--json", pbeJson, "Write one JSON object");
    std::vector<std::string> pbeCounts;

    std::string mcellDose, mcellCells;
    bool mcellJson = false;
    CLI::App *mcell = app.add_subcommand(
        "mcell",
        "The dose limits a suspected dose would show in a number of cells, as the "
        "MCELL window gives them");
    CalibrationOptions mcellCalibration(mcell);
    mcell->add_option("--dose", mcellDose, "Suspected dose in Gy, as typed")->required();
    mcell->add_option("--cells", mcellCells, "Number of cells scored, as typed")->required();
    mcell->add_flag("--json", mcellJson, "Write one JSON object");

    std::string gfT, gfT0, gfAberrations, gfCells;
    bool gfJson = false;
    CLI::App *gfunction = app.add_subcommand(
        "gfunction",
        "The dose of a protracted exposure with and without the G-function correction, as the "
        "GF window gives them");
    CalibrationOptions gfCalibration(gfunction);
    gfunction->add_option("--t", gfT, "Time in h over which exposure occurred, as typed")
        ->required();
    gfunction
        ->add_option("--t0", gfT0, "Lifetime of breaks in h, as typed (the window starts at 2)")
        ->required();
    gfunction->add_option("--aberrations", gfAberrations, "Aberrations observed")->required();
    gfunction->add_option("--cells", gfCells, "Cells scored")->required();
    gfunction->add_flag("--json", gfJson, "Write one JSON object");

    std::string orDose, orAberrations, orCells;
    bool orJson = false;
    CLI::App *odds = app.add_subcommand(
        "odds",
        "The odds ratio of zero dose against a suspected dose for an observed number of "
        "dicentrics, as the OR window gives it");
    CalibrationOptions orCalibration(odds);
    odds->add_option("--dose", orDose, "Suspected dose in Gy, as typed")->required();
    odds->add_option("--aberrations", orAberrations, "Dicentrics observed")->required();
    odds->add_option("--cells", orCells, "Cells scored")->required();
    odds->add_flag("--json", orJson, "Write one JSON object");

    try {
        app.parse(argc, argv);
        for (auto [command, calibration] :
             {std::pair {dose, &doseCalibration}, std::pair {report, &reportCalibration},
              std::pair {pbe, &pbeCalibration}, std::pair {mcell, &mcellCalibration},
              std::pair {gfunction, &gfCalibration}, std::pair {odds, &orCalibration}})
            if (command->parsed())
                calibration->check(command->get_name().c_str());
        if (pbe->parsed()) {
            pbeCounts = splitCounts(pbeCountList);
            if (pbeCounts.size() > static_cast<std::size_t>(kPbeClasses))
                throw CLI::ValidationError("--counts",
                                           "give at most 11 counts, for the classes 0 to 10");
        }
        if (dose->parsed() && !aberrationsOption->count() && !samplesOption->count())
            throw CLI::ValidationError("dose",
                                       "give --aberrations and --cells, or --samples SAMPLES.csv");
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0) // --help, --version
            return app.exit(error, out, err);
        err << error.what() << "\n\n" << app.help();
        return 2;
    }

    PlainMainFields plain;
    MainFields main = plain.fields();
    setUpMainFields(main);
    Shown shown;

    if (fit->parsed()) {
        Calibration fitCalibration;
        fitCalibration.dataFile = fitFile;
        const int estimates = calibrate(plain, fitCalibration, shown);
        print(out, fitValues(plain, estimates, shown), shown, fitJson);
        return finish(err, shown);
    }

    if (pbe->parsed()) {
        calibrate(plain, pbeCalibration.given(), shown);
        PlainPbeFields window;
        runPbe(plain, window, pbeCounts,
               d0Option->count() ? std::optional<std::string>(pbeD0) : std::nullopt, shown);
        print(out, pbeValues(window), shown, pbeJson, true);
        return finish(err, shown);
    }

    if (mcell->parsed()) {
        calibrate(plain, mcellCalibration.given(), shown);
        print(out, runMcell(plain, mcellDose, mcellCells, shown), shown, mcellJson, true);
        return finish(err, shown);
    }

    if (gfunction->parsed()) {
        calibrate(plain, gfCalibration.given(), shown);
        print(out, runGfunction(plain, gfT, gfT0, gfAberrations, gfCells, shown), shown, gfJson,
              true);
        return finish(err, shown);
    }

    if (odds->parsed()) {
        calibrate(plain, orCalibration.given(), shown);
        print(out, runOdds(plain, orDose, orAberrations, orCells, shown), shown, orJson, true);
        return finish(err, shown);
    }

    if (report->parsed()) {
        calibrate(plain, reportCalibration.given(), shown);
        if (shown.ok())
            count(plain, reportAberrations, reportCells, shown);
        ReportText text;
        try {
            MainReport(main).write(MainCaptions {}, text);
            if (reportRtf.empty())
                out << text.text();
            else
                writeFileAtomically(reportRtf, writeRtf(text.lines()));
        } catch (const std::exception &error) {
            shown.texts.push_back(error.what());
        }
        return finish(err, shown);
    }

    calibrate(plain, doseCalibration.given(), shown);
    if (samplesOption->count()) {
        if (!shown.ok())
            return finish(err, shown);
        try {
            return runSamples(plain, samplesFile, out, err);
        } catch (const std::exception &error) {
            err << error.what() << '\n';
            return 1;
        }
    }
    bool estimated = true;
    if (shown.ok())
        estimated = count(plain, aberrations, cells, shown) != CountOutcome::NotEstimated;
    print(out, doseValues(plain, estimated), shown, doseJson);
    return finish(err, shown);
}

int runCalc(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const int status = runCommands(argc, argv, out, err);
    // A script must not take a lost output for a result: a full disk is a failure.
    if (!out.flush()) {
        err << "orbela-calc: the output could not be written\n";
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace orbela::cli
