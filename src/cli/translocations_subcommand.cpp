// orbela-calc translocations: the dose from translocations scored by FISH, as the window
// "Translocations (FISH)..." gives it.
#include "assessment/curve_uncertainty_command.h"
#include "assessment/translocations_command.h"
#include "cli/calc_common.h"
#include "cli/curve_uncertainty_run.h"
#include "cli/subcommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// The window's texts, keyed, with the labels of the plain output.
using Text = WindowText;

// Collects seventeen texts from the window after the command has run: five single results, then
// four limits for each of three methods. The keys are fixed here, while the row labels of the
// methods come from the table itself.
std::vector<Text> windowTexts(PlainTranslocationsFields &w)
{
    std::vector<Text> texts {
        {"genome_factor", "Genome factor F:", w.factorResult.text()},
        {"cell_equivalents", "Cell equivalents N F:", w.cellEquivalents.text()},
        {"background", "Expected background per cell:", w.backgroundResult.text()},
        {"full_genome_yield", "Full-genome yield:", w.yield.text()},
        {"dose", "Estimated dose [Gy]:", w.dose.text()}};
    // The methods table, a text for each limit: "merkle83_yield_lcl" ... "delta_ucl".
    const char *const rows[] = {"merkle83", "merkle95", "delta"};
    // Key suffix and label ending of each limit, in the order of the table's columns 1 to 4;
    // reordering either side alone would put limits under the wrong names.
    const char *const columns[][2] = {{"_yield_lcl", ", yield lower:"},
                                      {"_yield_ucl", ", yield upper:"},
                                      {"_lcl", ", lower (Gy):"},
                                      {"_ucl", ", upper (Gy):"}};
    // Row 0 and column 0 of the grid hold no limits, hence the shifts by one. For row 2 and column
    // 1 the key is "merkle95_yield_ucl", the label is cell(0, 2) plus ", yield upper:", and the
    // text is cell(2, 2).
    for (int row = 1; row <= 3; ++row)
        for (int column = 0; column < 4; ++column)
            texts.push_back({rows[row - 1] + std::string(columns[column][0]),
                             w.methods.cell(0, row) + columns[column][1],
                             w.methods.cell(column + 1, row)});
    return texts;
}

// Takes the numbers from the result of the count, not from the window's texts. The ordered JSON
// type keeps insertion order, so the order of these statements is the order of the output.
Json valuesJson(const TranslocationsResult &r)
{
    Json v = Json::object();
    v["genome_factor"] = r.genomeFactor;
    v["background_rate"] = r.backgroundRate;
    v["background_sd"] = r.backgroundSd;
    v["cell_equivalents"] = r.cellEquivalents;
    v["full_genome_yield"] = r.yield;
    v["dose"] = jsonNumber(r.dose);
    v["merkle83"] = merkleJson(r.merkle83, true);
    v["merkle95"] = merkleJson(r.merkle95, true);
    const TranslocationsDelta &d = r.delta;
    // The list of name and value pairs becomes a nested object, because each inner pair starts
    // with a string. Doses pass through jsonNumber, as above, while yields are stored directly.
    v["delta"] = {{"sigma_yield", d.sigmaYield},       {"sigma_dose", jsonNumber(d.sigmaDose)},
                  {"yield_lcl", d.yieldLcl},           {"yield_ucl", d.yieldUcl},
                  {"dose_lcl", jsonNumber(d.doseLcl)}, {"dose_ucl", jsonNumber(d.doseUcl)}};
    return v;
}

// Option texts wait in the members until typeInputs() puts them into the window's fields. The
// option pointers are kept because several decisions depend on whether an option was given, which
// a member with a default value cannot tell. They are set in add(), so check() and run() need it
// to have been called.
class TranslocationsSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "translocations",
            "The dose from translocations scored by FISH in painted chromosomes: the genome "
            "factor, the expected background, the full-genome yield and the dose with Merkle's "
            "and the delta method's limits, as the window \"Translocations (FISH)...\" gives "
            "them");
        // The overdispersion choice is excluded by a curve file, matching typeInputs(), which
        // types m_mode only without one.
        m_options.addCurve(*m_command);
        m_options.setAssay(CurveAssay::Translocations);
        m_options.excludedByCurve(
            m_command->add_option("--overdispersion", m_mode, "auto, poisson or quasi")
                ->check(CLI::IsMember({"auto", "poisson", "quasi"})));
        m_paintedOption = m_command->add_option(
            "--painted", m_painted,
            "The painted chromosomes, each colour's separated by commas, the colours (at most "
            "three) by semicolons: \"1,2,4;3,5,6\"");
        m_factorOption = m_command->add_option("--genome-factor", m_factor,
                                               "The genome factor F, as typed, instead of "
                                               "--painted");
        m_paintedOption->excludes(m_factorOption);
        m_sexOption = m_command->add_option("--sex", m_sex, "male or female")
                          ->check(CLI::IsMember({"male", "female"}));
        // The dependency concerns only an explicit --dna-content; without it m_table keeps
        // "morton", which is typed even when a genome factor is given.
        m_command
            ->add_option("--dna-content", m_table,
                         "The DNA content of the chromosomes: morton (1991) or grch38")
            ->check(CLI::IsMember({"morton", "grch38"}))
            ->needs(m_paintedOption);
        CLI::Option *rate = m_command->add_option(
            "--background-yield", m_rate,
            "The expected background: translocations per cell of the full genome, as typed");
        m_command->add_option("--background-yield-sd", m_sd, "Its standard deviation, as typed")
            ->needs(rate);
        m_ageOption = m_command->add_option(
            "--age", m_age, "The background of the age model (Sigurdson et al. 2008), in years");
        // Together with the default this leaves three backgrounds: a typed rate, the age model, or
        // none. The standard deviation belongs to the first and the smoker flag to the second.
        m_ageOption->excludes(rate);
        m_command->add_flag("--smoker", m_smoker, "An ever-smoker, for the age model")
            ->needs(m_ageOption);
        m_rateOption = rate;
        m_command->add_option("--aberrations", m_translocations, "Translocations observed")
            ->required();
        m_command->add_option("--cells", m_cells, "Cells scored")->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override
    {
        m_options.check(m_command->get_name());
        // The exclusion set in add() forbids giving both options but lets both be missing, so that
        // case is caught here.
        if (m_paintedOption->count() == 0 && m_factorOption->count() == 0)
            throw CLI::RequiredError("--painted or --genome-factor");
        // Sex is demanded only where the painting or the age model is used. The count is tested
        // because m_sex starts as "male", and an omission would otherwise pass unnoticed.
        if ((m_paintedOption->count() > 0 || m_ageOption->count() > 0) && m_sexOption->count() == 0)
            throw CLI::RequiredError("--sex (with --painted or --age)");
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        // A failed calibration does not end the run here; shown carries its outcome into
        // runMethodWindow.
        calibrate(plain, m_options.calibration(), shown);
        PlainTranslocationsFields window;
        TranslocationsFields f = window.fields();
        setUpTranslocationsFields(f);
        return runMethodWindow(
            out, err, m_json, plain, shown,
            [&](const MainFields &main, RecordingUi &ui) -> std::optional<TranslocationsResult> {
                // The window is opened on the main window before the options are typed, and
                // counted last. If the painting cannot be typed, the empty optional is returned
                // without counting, and the message is already in ui.
                translocationsOpen(f, main);
                if (!typeInputs(window, ui))
                    return std::nullopt;
                return translocationsCountCommand(f, ui);
            },
            [&] { return windowTexts(window); }, valuesJson);
    }

private:
    // The options typed over the window's fields, as a user would; false where the painting
    // cannot be typed (more than three colours), said through `ui`.
    bool typeInputs(PlainTranslocationsFields &w, CommandUi &ui) const
    {
        CurveFields curve = w.curve.fields();
        m_options.typeCovariance(curve);
        // A curve file's curve replaces the typed one, its choice "as the curve file gives it".
        m_options.typeCurveFile(curve);
        // With a curve file the overdispersion field is left as typeCurveFile() set it; typing the
        // default "auto" here would overwrite that choice.
        if (!m_options.fromCurveFile())
            typeOverdispersion(curve, m_mode);
        // The parser admits only the listed words, so the other branch covers both the explicit
        // first choice and an option left out.
        w.sex.setText(m_sex == "female" ? kFishFemale : kFishMale);
        w.dnaTable.setText(m_table == "grch38" ? kFishGrch38 : kFishMorton);
        // A typed factor also needs its switch set, and the colour fields then stay as they were.
        if (m_factorOption->count() > 0) {
            w.typedFactor.setValue(true);
            w.genomeFactor.setText(m_factor);
        } else {
            // Only the semicolons are split here; commas stay in the text for the window to read.
            // "1,2,4;3,5,6" puts "1,2,4" into colour1 and "3,5,6" into colour2, leaving colour3
            // untouched.
            PlainTextField *colours[] = {&w.colour1, &w.colour2, &w.colour3};
            std::stringstream list(m_painted);
            std::string colour;
            int i = 0;
            // std::getline yields no piece after a final semicolon, so "1;2;3;" still counts as
            // three colours, while "1;;2" types an empty second colour.
            while (std::getline(list, colour, ';')) {
                // The test comes before the array is indexed, so a fourth piece is refused without
                // touching memory past the three pointers. The first three colours are already
                // typed by then, which is harmless as the caller does not count.
                if (i >= kFishColours) {
                    ui.message("--painted takes at most three colours, separated by semicolons.");
                    return false;
                }
                colours[i++]->setText(colour);
            }
        }
        // The background choice is typed along with its own fields. Without --background-yield-sd,
        // m_sd is empty and is typed as an empty text.
        if (m_rateOption->count() > 0) {
            w.background.setText(kFishBackgroundTyped);
            w.backgroundRate.setText(m_rate);
            w.backgroundSd.setText(m_sd);
        } else if (m_ageOption->count() > 0) {
            w.background.setText(kFishBackgroundModel);
            w.age.setText(m_age);
            w.smoker.setValue(m_smoker);
        } else {
            w.background.setText(kFishBackgroundNone);
        }
        w.translocations.setText(m_translocations);
        w.cells.setText(m_cells);
        return true;
    }

    CLI::App *m_command = nullptr;
    CurveUncertaintyOptions m_options;
    // These initial values are what typeInputs() uses when the option is left out.
    std::string m_mode = "auto", m_painted, m_factor, m_sex = "male", m_table = "morton";
    std::string m_rate, m_sd, m_age, m_translocations, m_cells;
    bool m_smoker = false, m_json = false;
    CLI::Option *m_paintedOption = nullptr, *m_factorOption = nullptr, *m_sexOption = nullptr;
    CLI::Option *m_rateOption = nullptr, *m_ageOption = nullptr;
};

} // namespace

std::unique_ptr<Subcommand> makeTranslocationsSubcommand()
{
    return std::make_unique<TranslocationsSubcommand>();
}

} // namespace orbela::cli
