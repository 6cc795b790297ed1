// orbela-calc gfunction: the dose of a protracted exposure with and without the G-function
// correction, as the GF window's Count gives them.
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "tools/g_function.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

// The G-function window opened on the calibrated main window with the observation typed there,
// t and t0 typed, counted. When the calibration failed, the window keeps its start texts.
std::vector<Value> runGfunction(PlainMainFields &plain, const std::string &t, const std::string &t0,
                                const std::string &aberrations, const std::string &cells,
                                Shown &shown)
{
    // Sets up the window's fields first, so that there are texts to read even if the window is
    // never opened. With a good calibration it then types the observation, opens the window, types
    // the times and counts, and reads the texts back.
    MainFields main = plain.fields();
    PlainGFunctionFields window;
    GFunctionFields gf = window.fields();
    setUpGFunctionFields(gf);
    // Reads the fields when called, not here: the same lambda gives the start texts on the early
    // return and the counted ones at the end.
    auto values = [&] {
        const GFunctionShown g = readGFunctionShown(gf);
        return std::vector<Value> {
            {"x =", "x", g.x},
            {"G(x) =", "g", g.g},
            {"c = ", "c", g.c},
            {"b = ", "b", g.b},
            {"a = ", "a_g", g.aG},
            {"Estimated dose with G-function [Gy]:", "dose_with_g", g.doseWithG},
            {"95% LCL with G-function (Gy):", "dose_with_g_lcl", g.doseWithGLcl},
            {"95% UCL with G-function (Gy):", "dose_with_g_ucl", g.doseWithGUcl},
            {"Estimated dose without G-function [Gy]:", "dose_without_g", g.doseWithoutG},
            {"95% LCL without G-function (Gy):", "dose_without_g_lcl", g.doseWithoutGLcl},
            {"95% UCL without G-function (Gy):", "dose_without_g_ucl", g.doseWithoutGUcl},
        };
    };
    if (!shown.ok())
        return values();
    // Must come before the window opens, since both the opening and the Count below work from
    // these main fields.
    showMainObservation(main, {aberrations, cells});
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        // This return leaves only the lambda, so a window that may not open still ends in the rows
        // below, read from the fields as they were set up.
        if (!gFunctionMayOpen(main, ui))
            return;
        gFunctionOpen(gf, main);
        // Typed after the opening, so that nothing the opening writes can replace the given times,
        // and before the Count, which works on these fields.
        showGFunctionTimes(gf, t, t0);
        gFunctionCountCommand(gf, main, ui);
    });
    return values();
}

class GfunctionSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "gfunction",
            "The dose of a protracted exposure with and without the G-function correction, as "
            "the GF window gives them");
        m_calibration.add(*m_command);
        // Both times are taken as strings, so the option parser accepts any text here and it
        // reaches the window's fields unchanged, as a user's typing would.
        m_command->add_option("--t", m_t, "Time in h over which exposure occurred, as typed")
            ->required();
        m_command
            ->add_option("--t0", m_t0, "Lifetime of breaks in h, as typed (the window starts at 2)")
            ->required();
        m_command->add_option("--aberrations", m_aberrations, "Aberrations observed")->required();
        m_command->add_option("--cells", m_cells, "Cells scored")->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    // Only the calibration needs a check of its own: the times and the observation are required
    // options, so the parser already refuses a command without them.
    void check() override { m_calibration.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        return printWindowValues(
            out, err, m_calibration.given(), m_json, [&](PlainMainFields &plain, Shown &shown) {
                // The lambda gets the main fields and the messages from printWindowValues and
                // hands on the typed texts; a failed calibration is handled inside runGfunction,
                // through shown.
                return runGfunction(plain, m_t, m_t0, m_aberrations, m_cells, shown);
            });
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_t, m_t0, m_aberrations, m_cells;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeGfunctionSubcommand()
{
    return std::make_unique<GfunctionSubcommand>();
}

} // namespace orbela::cli
