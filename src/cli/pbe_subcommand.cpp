// orbela-calc pbe: the partial-body exposure of a distribution of aberrations among cells, as
// the PBE window's Count gives it.
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "tools/partial_body.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

// The partial-body window's texts, in the order it shows them; the total of cells is not shown
// there and carries the report's label. The "Results" group, which the window hides after a
// Poissonian or underdispersed verdict, is empty in JSON and left out of the text then, as are
// the partial body dose and percent where Dolphin's method does not apply.
std::vector<Value> pbeValues(PlainPbeFields &window)
{
    const PbeShown pbe = readPbeShown(window.fields());
    auto result
        = [&](const std::string &text) { return pbe.resultsVisible ? text : std::string(); };
    return {
        {"Sum of aberrations:", "sum_of_aberrations", pbe.sum},
        {"Mean aberrations per cell:", "mean_aberrations_per_cell", pbe.mean},
        {"Aberrant cells:", "aberrant_cells", pbe.aberrantCells},
        {"Non-aberrant cells:", "non_aberrant_cells", pbe.nonAberrantCells},
        {"Total number of cells:", "total_cells", pbe.totalCells},
        {"Dispersion index:", "dispersion_index", pbe.dispersionIndex},
        {"u - value:", "u_value", pbe.uValue},
        {"Distribution is Poissonian:", "poissonian", pbe.poissonian},
        {"Dose to whole body:", "whole_body_dose", pbe.wholeBodyDose},
        {"Yield to exposed fraction:", "yield_to_exposed_fraction",
         result(pbe.yieldToExposedFraction), true},
        {"Partial body dose:", "partial_body_dose", result(pbe.partialBodyDose), true},
        {"Percent of body exposed:", "percent_of_body_exposed", result(pbe.percentExposed), true},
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
    RecordingUi ui;
    bool opens = false;
    runShowing(shown, ui, [&] { opens = partialBodyMayOpen(main, ui); });
    if (!opens)
        return;
    pbeOpen(pbe, main);
    for (std::size_t i = 0; i < counts.size(); ++i)
        window.StringGrid1.setCell(1, static_cast<int>(i) + 1, counts[i]);
    if (d0)
        showPbeD0(pbe, *d0);
    runShowing(shown, ui, [&] { pbeCountCommand(pbe, main, ui); });
}

class PbeSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "pbe",
            "Test a distribution of aberrations among cells for partial-body exposure, as the "
            "PBE window does");
        m_calibration.add(*m_command);
        m_command
            ->add_option("--counts", m_countList,
                         "Cells with 0, 1, ... 10 aberrations, separated by commas "
                         "(N0,N1,...,N10); classes left out count 0")
            ->required();
        m_d0Option = m_command->add_option("--d0", m_d0,
                                           "Mean lethal dose D0 in Gy, as typed (default 2.7)");
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override
    {
        m_calibration.check(m_command->get_name());
        m_counts = splitCounts(m_countList);
        if (m_counts.size() > static_cast<std::size_t>(kPbeClasses))
            throw CLI::ValidationError("--counts",
                                       "give at most 11 counts, for the classes 0 to 10");
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        return printWindowValues(
            out, err, m_calibration.given(), m_json, [&](PlainMainFields &plain, Shown &shown) {
                PlainPbeFields window;
                runPbe(plain, window, m_counts,
                       m_d0Option->count() ? std::optional<std::string>(m_d0) : std::nullopt,
                       shown);
                return pbeValues(window);
            });
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_countList, m_d0;
    bool m_json = false;
    CLI::Option *m_d0Option = nullptr;
    std::vector<std::string> m_counts;
};

} // namespace

std::unique_ptr<Subcommand> makePbeSubcommand()
{
    return std::make_unique<PbeSubcommand>();
}

} // namespace orbela::cli
