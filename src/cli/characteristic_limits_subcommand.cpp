// orbela-calc characteristic-limits: the decision threshold and the detection limit against a
// control count or a background rate, for a list of numbers of cells, as the window gives them.
#include "assessment/characteristic_limits.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// The order is that of the table's columns: printJson uses one index, 0 to 4, to pick both the key
// and the cell, so a key moved here would name the wrong column.
const char *const kKeys[] = {"cells", "decision_threshold", "detection_limit",
                             "minimum_resolvable_dose", "dose_at_detection_limit"};

// An empty value becomes null instead of being left out, so a row has the same keys whatever could
// be computed.
Json valueOf(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// add has to run first, because it sets the option pointers that check and run dereference. CLI11
// keeps references to the members bound to options, so the object must stay alive and in place
// until the arguments are parsed.
class CharacteristicLimitsSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "characteristic-limits",
            "The decision threshold and the detection limit of a count against the background, "
            "as counts and as doses, for each number of cells, as their window gives them");
        m_calibration.add(*m_command);
        CLI::Option *y0 = m_command->add_option("--control-aberrations", m_controlAberrations,
                                                "Aberrations of the control");
        CLI::Option *n0
            = m_command->add_option("--control-cells", m_controlCells, "Cells of the control");
        m_rateOption = m_command->add_option("--background-rate", m_rate,
                                             "A background rate per cell taken as known, instead "
                                             "of a control");
        // With needs in both directions, either control option alone is a parse error, so y0 can
        // stand for the pair in check.
        y0->needs(n0);
        n0->needs(y0);
        m_rateOption->excludes(y0)->excludes(n0);
        m_controlOption = y0;
        // default_str sets the text shown in the help; the value used when the option is absent is
        // the member's initializer. Both use the same constant and have to change together.
        m_command
            ->add_option("--cell-numbers", m_cellNumbers,
                         "The numbers of cells, separated by commas")
            ->default_str(kClDefaultCellNumbers);
        m_command->add_option("--alpha", m_alpha, "Alpha, as typed")->default_str(kClDefaultAlpha);
        m_command->add_option("--beta", m_beta, "Beta, as typed")->default_str(kClDefaultBeta);
        CLI::Option *x = m_command->add_option("--aberrations", m_aberrations,
                                               "Aberrations observed, to test");
        CLI::Option *n = m_command->add_option("--cells", m_cells, "Cells of the observation");
        x->needs(n);
        n->needs(x);
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override
    {
        m_calibration.check(m_command->get_name());
        // excludes refuses a rate together with a control but accepts neither, so that case is
        // caught here, after parsing.
        if (!m_rateOption->count() && !m_controlOption->count())
            throw CLI::ValidationError(
                m_command->get_name(),
                "give --control-aberrations and --control-cells, or --background-rate");
    }

    // Calibrates, opens the window on the main fields, types the options into it and runs its
    // Count. Output is written even when one of these steps fails, and the exit code is the one
    // finish returns.
    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_calibration.given(), shown);
        PlainCharacteristicLimitsFields window;
        CharacteristicLimitsFields fields = window.fields();
        // Done outside the test of shown.ok(), because printText reads the table and the verdict
        // even after a failed calibration.
        setUpCharacteristicLimitsFields(fields);
        std::optional<CharacteristicLimits> limits;
        if (shown.ok()) {
            MainFields main = plain.fields();
            // The observation goes in before the opening, since the window is opened from main.
            showMainObservation(main, {m_aberrations, m_cells});
            RecordingUi ui;
            runShowing(shown, ui, [&] {
                // Returning here leaves limits empty, which printJson turns into an empty rows
                // array.
                if (!characteristicLimitsMayOpen(main, ui))
                    return;
                characteristicLimitsOpen(fields, main);
                // Typed after the opening, so the options replace what it left in these fields,
                // and before Count, which is handed the same fields.
                window.UseRate.setValue(m_rateOption->count() > 0);
                window.ControlAberrations.setText(m_controlAberrations);
                window.ControlCells.setText(m_controlCells);
                window.BackgroundRate.setText(m_rate);
                window.CellNumbers.setText(m_cellNumbers);
                window.Alpha.setText(m_alpha);
                window.Beta.setText(m_beta);
                limits = characteristicLimitsCountCommand(fields, ui);
            });
        }
        if (m_json)
            printJson(out, window, limits, shown);
        else
            printText(out, window);
        return finish(err, shown);
    }

private:
    static void printText(std::ostream &out, PlainCharacteristicLimitsFields &window)
    {
        // Starts at row 0, the row above the results, which printJson steps over with its i + 1. A
        // row whose first cell is empty is skipped.
        for (int row = 0; row < window.Table.rowCount(); ++row) {
            if (window.Table.cell(0, row).empty())
                continue;
            for (int column = 0; column < window.Table.columnCount(); ++column)
                out << (column ? "\t" : "") << window.Table.cell(column, row);
            out << '\n';
        }
        if (!window.Verdict.text().empty())
            out << window.Verdict.text() << '\n';
    }

    static void printJson(std::ostream &out, PlainCharacteristicLimitsFields &window,
                          const std::optional<CharacteristicLimits> &limits, const Shown &shown)
    {
        Json object = Json::object();
        Json rows = Json::array();
        if (limits) {
            // Result i stands in table row i + 1, so limits->rows[0] is paired with the cells of
            // row 1.
            for (std::size_t i = 0; i < limits->rows.size(); ++i) {
                const CharacteristicLimitsRow &r = limits->rows[i];
                Json row = Json::object();
                // The row's own keys hold the cells as the window shows them; the numbers behind
                // them go under "values" with the same names.
                for (int column = 0; column < 5; ++column)
                    row[kKeys[column]] = window.Table.cell(column, static_cast<int>(i) + 1);
                row["values"] = {
                    {"cells", static_cast<std::int64_t>(r.cells)},
                    {"decision_threshold",
                     r.decisionThreshold ? Json(*r.decisionThreshold) : Json(nullptr)},
                    {"detection_limit", valueOf(r.detectionLimit)},
                    {"minimum_resolvable_dose", valueOf(r.minimumResolvableDose)},
                    {"dose_at_detection_limit", valueOf(r.doseAtDetectionLimit)},
                };
                rows.push_back(row);
            }
        }
        object["rows"] = rows;
        // The verdict enters the JSON only when an observation was tested, so a reader must expect
        // the key to be absent.
        if (limits && limits->observation) {
            const ObservationTest &test = *limits->observation;
            object["observation"] = {
                {"text", window.Verdict.text()},
                {"exceeds_decision_threshold", test.exceeds},
                {"p_value", test.pValue},
            };
        }
        object["messages"] = shown.texts;
        // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
        // handler would throw and lose the whole output.
        out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    }

    // Owned by the parent CLI::App, as are the options below; these are plain pointers that must
    // not be deleted.
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    CLI::Option *m_rateOption = nullptr;
    CLI::Option *m_controlOption = nullptr;
    // Kept as strings, so that the window's fields receive exactly what was typed and number
    // reading stays with Count.
    std::string m_controlAberrations, m_controlCells, m_rate;
    std::string m_cellNumbers = kClDefaultCellNumbers;
    std::string m_alpha = kClDefaultAlpha, m_beta = kClDefaultBeta;
    std::string m_aberrations, m_cells;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeCharacteristicLimitsSubcommand()
{
    return std::make_unique<CharacteristicLimitsSubcommand>();
}

} // namespace orbela::cli
