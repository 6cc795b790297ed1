// orbela-calc fit DATAFILE: the calibration fit and its statistics, as the main window shows them.
#include "assessment/curve_uncertainty_command.h"
#include "calibration/fit_summary.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "common/number_format.h"

#include <CLI/CLI.hpp>

#include <exception>

namespace orbela::cli {

namespace {

// Builds the rows of the fit in the order they are printed: the coefficients from the main
// window's texts, the statistics from fitSummary, then the covariance from the fit state. It may
// add a message to shown, so the caller must call finish only after it.
std::vector<Value> fitValues(PlainMainFields &plain, int estimates, Shown &shown)
{
    const CurveTexts curve = readMainCurve(plain);
    std::vector<Value> values {
        {"c =", "c", curve.c},
        {"b =", "b", curve.b},
        {"a =", "a", curve.a},
    };
    // Declared outside the try so that a throw leaves its texts empty and the rows below are still
    // made. The error goes into shown instead of ending the run, and the keys stay the same for a
    // refused fit.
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
    // The covariance and the overdispersion, to be typed back into `uncertainty`: only those of
    // the fit just made, none after a refusal.
    MainFields main = plain.fields();
    // One answer governs all seven rows below: either the whole covariance is given or none of it,
    // so numbers left from elsewhere in the fit state are never mixed in.
    const bool known = fitCovarianceKnown(main);
    auto text = [&](Extended v) { return known ? formatGeneral(v) : std::string(); };
    const FitState &fit = plain.fit;
    values.push_back({"Var(c) =", "var_c", text(fit.VarC), true});
    values.push_back({"Var(b) =", "var_b", text(fit.VarB), true});
    values.push_back({"Var(a) =", "var_a", text(fit.VarA), true});
    values.push_back({"Cov(c,b) =", "cov_cb", text(fit.CovCB), true});
    values.push_back({"Cov(c,a) =", "cov_ca", text(fit.CovCA), true});
    values.push_back({"Cov(b,a) =", "cov_ba", text(fit.CovBA), true});
    // The dispersion is optional even where the covariance is known, so both are tested before it
    // is dereferenced; otherwise the text is empty, as for the elements above.
    values.push_back({"Dispersion (phi) =", "dispersion",
                      known && fit.dispersion ? formatGeneral(*fit.dispersion) : std::string(),
                      true});
    return values;
}

class FitSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        CLI::App *fit = app.add_subcommand("fit", "Fit the calibration curve of a data file");
        fit->add_option("DATAFILE", m_file, "Calibration data file")->required();
        fit->add_flag("--json", m_json, "Write one JSON object");
        return fit;
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        // Only the data file is set; the other fields of the calibration keep their defaults,
        // since this subcommand takes no typed coefficients.
        Calibration calibration;
        calibration.dataFile = m_file;
        // There is no early return when this fails: the rows are still printed with what the
        // fields hold, and finish turns what shown gathered into the exit status.
        const int estimates = calibrate(plain, calibration, shown);
        print(out, fitValues(plain, estimates, shown), shown, m_json);
        return finish(err, shown);
    }

private:
    std::string m_file;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeFitSubcommand()
{
    return std::make_unique<FitSubcommand>();
}

} // namespace orbela::cli
