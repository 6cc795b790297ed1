// orbela-calc odds: the odds ratio of zero dose against a suspected dose, as the OR window
// gives it.
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "tools/odds_ratio.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

// The odds-ratio window opened on the calibrated main window with the observation typed there,
// the suspected dose typed, counted; the chart is not drawn.
std::vector<Value> runOdds(PlainMainFields &plain, const std::string &dose,
                           const std::string &aberrations, const std::string &cells, Shown &shown)
{
    // The field sets taken from plain and window stand for the fields of those objects, so both
    // must stay alive until values() has read the last text.
    MainFields main = plain.fields();
    PlainOddsRatioFields window;
    OddsRatioFields odds = window.fields();
    setUpOddsRatioFields(odds);
    // Reads the fields when called, not when defined, so both exits return the same five rows with
    // whatever texts stand at that moment.
    auto values = [&] {
        const OddsRatioShown o = readOddsRatioShown(odds);
        return std::vector<Value> {
            {"Observed dicentrics (per 1000 cells):", "observed_per_1000", o.observedPer1000},
            {"Expected dicentrics (per 1000 cells) for suspected dose:", "expected_per_1000",
             o.expectedPer1000},
            {"Chance of observing them at the observed frequency:", "chance_observed",
             o.chanceObserved},
            {"Chance of observing them at the suspected dose:", "chance_suspected",
             o.chanceSuspected},
            {"Odds ratio:", "odds_ratio", o.oddsRatio},
        };
    };
    // After a failed calibration the window is set up but not opened, and the rows carry its start
    // texts.
    if (!shown.ok())
        return values();
    // The observation goes in before the opener's check and the open, since both are handed main.
    showMainObservation(main, {aberrations, cells});
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        // This return leaves only the lambda: values() still runs below, and the rows come back
        // without a count.
        if (!oddsRatioMayOpen(main, ui))
            return;
        // The dose is typed between the open and the count, because oddsRatioChances is given no
        // dose and has to find it in odds.
        oddsRatioOpen(odds, main);
        showSuspectedDose(odds, dose);
        oddsRatioChances(odds, ui);
    });
    return values();
}

// Parsing fills the string members and run() passes them on unconverted, so the window's own code
// reads the numbers. add() has to come first: check() dereferences the m_command it sets.
class OddsSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "odds",
            "The odds ratio of zero dose against a suspected dose for an observed number of "
            "dicentrics, as the OR window gives it");
        m_calibration.add(*m_command);
        m_command->add_option("--dose", m_dose, "Suspected dose in Gy, as typed")->required();
        m_command->add_option("--aberrations", m_aberrations, "Dicentrics observed")->required();
        m_command->add_option("--cells", m_cells, "Cells scored")->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override { m_calibration.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        // The lambda uses members through this and is handed the calibrated window and the message
        // record by printWindowValues, which also receives the rows to print.
        return printWindowValues(out, err, m_calibration.given(), m_json,
                                 [&](PlainMainFields &plain, Shown &shown) {
                                     return runOdds(plain, m_dose, m_aberrations, m_cells, shown);
                                 });
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_dose, m_aberrations, m_cells;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeOddsSubcommand()
{
    return std::make_unique<OddsSubcommand>();
}

} // namespace orbela::cli
