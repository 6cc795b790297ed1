// orbela-calc mcell: the dose limits a suspected dose would show in a number of cells, as the
// MCELL window's Count gives them.
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "tools/minimum_cells.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

// The MCELL window opened on the calibrated fields, with the dose and cells typed, counted.
std::vector<Value> runMcell(PlainMainFields &plain, const std::string &dose,
                            const std::string &cells, Shown &shown)
{
    MainFields main = plain.fields();
    PlainMcellFields window;
    McellFields mcell = window.fields();
    std::string handedOn;
    auto values = [&] {
        const McellShown m = readMcellShown(mcell);
        return std::vector<Value> {
            {"Aberrations per cell: ", "aberrations_per_cell", m.yield},
            {"Aberrations handed on:", "aberrations", handedOn},
            {"95% LCL of dose (Gy):", "dose_lcl", m.doseLcl},
            {"95% UCL of dose (Gy):", "dose_ucl", m.doseUcl},
        };
    };
    if (!shown.ok())
        return values();
    // The opener's checks: coefficients present, and a copy of them that reads.
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        if (!minimumCellsMayOpen(main, ui))
            return;
        window.coefficients = takeMcellCoefficients(main);
        mcellOpen(mcell, main);
        showMcellInputs(mcell, dose, cells);
        handedOn = mcellCountCommand(mcell, main, ui);
    });
    return values();
}

class McellSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "mcell",
            "The dose limits a suspected dose would show in a number of cells, as the "
            "MCELL window gives them");
        m_calibration.add(*m_command);
        m_command->add_option("--dose", m_dose, "Suspected dose in Gy, as typed")->required();
        m_command->add_option("--cells", m_cells, "Number of cells scored, as typed")->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override { m_calibration.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        return printWindowValues(out, err, m_calibration.given(), m_json,
                                 [&](PlainMainFields &plain, Shown &shown) {
                                     return runMcell(plain, m_dose, m_cells, shown);
                                 });
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_dose, m_cells;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeMcellSubcommand()
{
    return std::make_unique<McellSubcommand>();
}

} // namespace orbela::cli
