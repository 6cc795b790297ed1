// orbela-calc micronuclei: the dose from micronuclei in binucleated cells (CBMN), as the window
// "Dose from micronuclei (CBMN)..." gives it.
#include "assessment/micronuclei_command.h"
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

Json number(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// One of Merkle's rows as numbers. A refused row keeps its yield limits but has null dose limits
// and an empty list of pieces, so its keys do not change.
Json merkleJson(const MerkleLimits &m, double f)
{
    Json pieces = Json::array();
    // Each piece of the dose interval becomes a pair [from, to].
    if (!m.refused)
        for (const auto &[from, to] : m.pieces)
            pieces.push_back(Json::array({from, to}));
    return {{"dispersion_used", f},
            {"yield_lcl", m.yieldLcl},
            {"yield_ucl", m.yieldUcl},
            {"dose_lcl", m.refused ? Json(nullptr) : number(m.doseLcl)},
            {"dose_ucl", m.refused ? Json(nullptr) : number(m.doseUcl)},
            {"pieces", pieces}};
}

using Text = WindowText;

// The window's texts, keyed, with the labels of the plain output.
std::vector<Text> windowTexts(PlainMicronucleiFields &w)
{
    // Read back from the window's fields after the count has filled them, so these are the texts a
    // user would see, not numbers formatted afresh.
    std::vector<Text> texts {
        {"cells", "Cells N:", w.cells.text()},
        {"micronuclei", "Micronuclei X:", w.micronuclei.text()},
        {"yield", "Yield X/N:", w.yield.text()},
        {"variance", "Variance:", w.variance.text()},
        {"dispersion_index", "Dispersion index:", w.dispersionIndex.text()},
        {"u", "u:", w.u.text()},
        {"u_test", "u-test:", w.uVerdict.text()},
        {"sigma_yield", "Standard deviation of the yield:", w.sigmaYield.text()},
        {"covariance", "Covariance:", w.scale.text()},
        {"dose", "Estimated dose [Gy]:", w.dose.text()}};
    // The methods table, a text for each cell: "delta_dispersion" ... "merkle95_ucl".
    const char *const rows[] = {"delta", "merkle83", "merkle95"};
    // The end of the key and of the label for each column. The order has to follow columns 1 to 5
    // of the methods table, since the loop below pairs them by position alone.
    const char *const columns[][2] = {{"_dispersion", ", dispersion f:"},
                                      {"_yield_lcl", ", yield lower:"},
                                      {"_yield_ucl", ", yield upper:"},
                                      {"_lcl", ", lower (Gy):"},
                                      {"_ucl", ", upper (Gy):"}};
    // The table's method rows are counted from 1 and `rows` from 0, hence row - 1, and column 0
    // holds the method's label. Row 2 with column 1 takes cell (2, 2), under the key
    // "merkle83_yield_lcl". A further method row needs a further name in `rows`.
    for (int row = 1; row <= kMnMethodRows; ++row)
        for (int column = 0; column < 5; ++column)
            texts.push_back({rows[row - 1] + std::string(columns[column][0]),
                             w.methods.cell(0, row) + columns[column][1],
                             w.methods.cell(column + 1, row)});
    return texts;
}

// The unrounded numbers behind the texts, with null for what the sample or the curve did not give.
Json valuesJson(const MicronucleiResult &r)
{
    const SampleDispersion &s = r.sample;
    Json v = Json::object();
    v["cells"] = s.cells;
    v["aberrations"] = s.aberrations;
    v["yield"] = r.yield;
    v["variance"] = number(s.variance);
    v["dispersion_index"] = number(s.index);
    v["u"] = number(s.u);
    v["covariance_scale"] = r.covarianceScale;
    v["sigma_yield"] = r.sigmaYield;
    v["dose"] = number(r.dose);
    // Without the delta method's result its three keys are still written, as nulls, so a reader
    // can look them up without first testing for "delta".
    if (r.delta)
        v["delta"] = {{"sigma_dose", r.delta->sigmaDose},
                      {"dose_lcl", r.delta->doseLcl},
                      {"dose_ucl", r.delta->doseUcl}};
    else
        v["delta"] = {{"sigma_dose", nullptr}, {"dose_lcl", nullptr}, {"dose_ucl", nullptr}};
    // Both rows carry the one dispersion the evaluation settled on, which also appears as their
    // "dispersion_used".
    v["merkle83"] = merkleJson(r.merkle83, r.dispersionUsed);
    v["merkle95"] = merkleJson(r.merkle95, r.dispersionUsed);
    return v;
}

// Drives the window's own commands on fields that have no window: open, type the options, count.
// run() hands these steps to runMethodWindow() as functions, with two more that supply the texts
// and the numbers.
class MicronucleiSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "micronuclei",
            "The dose from micronuclei in binucleated cells (CBMN): the sample's dispersion and "
            "u-test, the dose with the delta method's limits on the sample's own variance and "
            "Merkle's limits of the equivalent Poisson sample, as the window \"Dose from "
            "micronuclei (CBMN)...\" gives them");
        m_options.addCurve(*m_command);
        // Other words are refused while the command line is parsed. Left out, the mode is the
        // initial "auto" of m_mode.
        m_modeOption = m_command->add_option("--overdispersion", m_mode, "auto, poisson or quasi")
                           ->check(CLI::IsMember({"auto", "poisson", "quasi"}));
        // --curve FILE comes with the curve's options, excluding them; the file's covariance is
        // used as stored, so the over-dispersion choice goes too.
        m_options.excludedByCurve(m_modeOption);
        m_options.setAssay(CurveAssay::Micronuclei);
        m_command
            ->add_option("--counts", m_counts,
                         "Binucleated cells with 0, 1, 2, ... micronuclei: C0,C1,...")
            ->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override { m_options.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        // A curve file brings its own coefficients, so the main fields are not calibrated. The
        // file is opened later, in typeInputs().
        if (!m_options.fromCurveFile())
            calibrate(plain, m_options.calibration(), shown);
        // `f` refers to the storage in `window`: what the commands write through it is what
        // windowTexts() reads. `window` therefore has to live until runMethodWindow() returns.
        PlainMicronucleiFields window;
        MicronucleiFields f = window.fields();
        setUpMicronucleiFields(f);
        return runMethodWindow(
            out, err, m_json, plain, shown,
            [&](const MainFields &main, RecordingUi &ui) -> std::optional<MicronucleiResult> {
                // Opening comes first and typing second, so that the options lie over whatever the
                // opening put in the fields.
                micronucleiOpen(f, main);
                // Nothing is counted on inputs typed only in part. The reason has already gone to
                // `ui`.
                if (!typeInputs(window, ui))
                    return std::nullopt;
                return micronucleiCountCommand(f, ui);
            },
            [&] { return windowTexts(window); }, valuesJson);
    }

private:
    // The options typed over the window's fields, as a user would, and the curve file opened as
    // its button opens it; false where something cannot be typed, said through `ui`.
    bool typeInputs(PlainMicronucleiFields &w, RecordingUi &ui) const
    {
        CurveFields curve = w.curve.fields();
        if (m_options.fromCurveFile()) {
            // The file name is queued before the command runs, because the command asks `ui` for a
            // file as the button would, and takes this as the answer.
            ui.fileAnswers.push_back(*m_options.calibration().curveFile);
            MicronucleiFields f = w.fields();
            if (!micronucleiOpenCurveFile(f, ui))
                return false;
        } else {
            // Typed only without a curve file, in line with add(), where the file excludes the
            // over-dispersion choice and its covariance is used as stored.
            m_options.typeCovariance(curve);
            typeOverdispersion(curve, m_mode);
        }
        std::stringstream list(m_counts);
        std::string item;
        int k = 0;
        while (std::getline(list, item, ',')) {
            // `k` is the number of classes already filled, so kMnClasses items fit and the next
            // one is refused. The items before it have been typed by then, but returning false
            // keeps them from being counted.
            if (k >= kMnClasses) {
                ui.message("--counts takes at most " + std::to_string(kMnClasses)
                           + " classes (0 to " + std::to_string(kMnClasses - 1) + " micronuclei).");
                return false;
            }
            // The index is raised before use, so class 0 goes to cell 1: "5,3" puts 5 in cell 1
            // and 3 in cell 2. The items go in as text, unread here.
            w.distribution.setCell(1, ++k, item);
        }
        return true;
    }

    CLI::App *m_command = nullptr;
    CurveUncertaintyOptions m_options;
    // The default has to be one of the words --overdispersion accepts, since it is typed into the
    // window just as a given one is.
    std::string m_mode = "auto", m_counts;
    bool m_json = false;
    CLI::Option *m_modeOption = nullptr;
};

} // namespace

std::unique_ptr<Subcommand> makeMicronucleiSubcommand()
{
    return std::make_unique<MicronucleiSubcommand>();
}

} // namespace orbela::cli
