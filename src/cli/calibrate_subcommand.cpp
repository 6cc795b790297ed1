// orbela-calc calibrate: the calibration from cell distributions, as the window "Calibration from
// cell distributions..." gives it: each dose's dispersion and u-test, and the fitted curve.
#include "calibration/cell_distributions.h"
#include "calibration/curve_file.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/file_input.h"
#include "common/number_format.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// An absent value becomes null instead of a missing key, so a reader of the JSON can tell "not
// available" from a key it does not know.
Json number(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

std::string text(const std::optional<double> &v)
{
    return v ? formatGeneral(*v) : std::string("-");
}

// A distributions file is a small table; a larger one is a wrong file.
constexpr std::size_t kMaxDistributionsBytes = 16 << 20;

std::string readText(const std::string &path)
{
    FileInput input(path);
    std::string content;
    char buffer[65536];
    // The last read comes up short and puts the stream in a failed state, but gcount still tells
    // how many bytes it got, so they are appended before the loop tests the stream again. The size
    // is checked after each piece, so a file that is too large is given up at most one buffer, 64
    // KiB, past the limit.
    while (input.stream()) {
        input.stream().read(buffer, sizeof buffer);
        content.append(buffer, static_cast<std::size_t>(input.stream().gcount()));
        if (content.size() > kMaxDistributionsBytes)
            throw Error("\"" + path + "\" is too large for a table of cell distributions.");
    }
    return content;
}

Json valuesJson(const DistributionFit &fit)
{
    Json doses = Json::array();
    // nlohmann::json makes an object of a braced list only while every entry is a pair that starts
    // with a string; one entry of another shape would turn the whole row into an array.
    for (const DoseMoments &m : fit.doses)
        doses.push_back({{"dose", m.dose},
                         {"cells", m.cells},
                         {"aberrations", m.aberrations},
                         {"yield", m.yield},
                         {"variance", number(m.variance)},
                         {"dispersion_index", number(m.dispersionIndex)},
                         {"u", number(m.u)}});
    const CurveFileCovariance &v = fit.covariance;
    // The standard deviations are the square roots of the covariance's diagonal: a var_b of 0.0004
    // gives an sd_b of 0.02. The matrix is symmetric, so its three variances and three covariances
    // are all there is to write.
    Json values = {{"doses", doses},
                   {"c", fit.c},
                   {"b", fit.b},
                   {"a", fit.a},
                   {"sd_c", std::sqrt(v.varC)},
                   {"sd_b", std::sqrt(v.varB)},
                   {"sd_a", std::sqrt(v.varA)},
                   {"var_c", v.varC},
                   {"cov_cb", v.covCB},
                   {"cov_ca", v.covCA},
                   {"var_b", v.varB},
                   {"cov_ba", v.covBA},
                   {"var_a", v.varA},
                   {"chi_square", fit.chiSquare},
                   {"degrees_of_freedom", fit.degreesOfFreedom},
                   {"p_value", number(fit.pValue)},
                   {"dispersion", number(fit.dispersion)},
                   {"dispersion_applied", number(fit.dispersionApplied)},
                   {"c_held_at_zero", fit.cHeldAtZero}};
    // The trend keys exist only for this kind of fit. Within it, a trend value that could not be
    // had is null, as elsewhere.
    if (fit.kind == DistributionFitKind::DispersionTrend) {
        values["trend_intercept"] = number(fit.trendIntercept);
        values["trend_slope"] = number(fit.trendSlope);
        values["trend_slope_p"] = number(fit.trendSlopeP);
    }
    return values;
}

void printText(std::ostream &out, const DistributionFit &fit)
{
    out << "Dose (Gy)  Cells  Aberrations  Yield  Variance  DI  u\n";
    for (const DoseMoments &m : fit.doses) {
        // The star marks a u beyond the bound on either side, so too little dispersion is marked
        // as well as too much; a u exactly at the bound is not. `m.u` is tested before it is read,
        // and a dose without one shows "-" and no star.
        out << formatGeneral(m.dose) << "  " << m.cells << "  " << m.aberrations << "  "
            << formatGeneral(m.yield) << "  " << text(m.variance) << "  " << text(m.dispersionIndex)
            << "  " << text(m.u) << (m.u && std::fabs(*m.u) > kUTestBound ? " *" : "") << '\n';
    }
    const CurveFileCovariance &v = fit.covariance;
    out << "Fit: " << distributionFitName(fit.kind) << ", " << curveFormName(fit.form) << '\n';
    out << "c = " << formatGeneral(fit.c) << "   sd(c) = " << formatGeneral(std::sqrt(v.varC))
        << '\n';
    out << "b = " << formatGeneral(fit.b) << "   sd(b) = " << formatGeneral(std::sqrt(v.varB))
        << '\n';
    out << "a = " << formatGeneral(fit.a) << "   sd(a) = " << formatGeneral(std::sqrt(v.varA))
        << '\n';
    out << "Var(c) = " << formatGeneral(v.varC) << '\n'
        << "Cov(c,b) = " << formatGeneral(v.covCB) << '\n'
        << "Cov(c,a) = " << formatGeneral(v.covCA) << '\n'
        << "Var(b) = " << formatGeneral(v.varB) << '\n'
        << "Cov(b,a) = " << formatGeneral(v.covBA) << '\n'
        << "Var(a) = " << formatGeneral(v.varA) << '\n';
    out << "Chi-square (Pearson) = " << formatGeneral(fit.chiSquare) << '\n';
    out << "Degrees of freedom = " << fit.degreesOfFreedom << '\n';
    out << "p = " << text(fit.pValue) << '\n';
    out << "Dispersion (phi) = " << text(fit.dispersion) << '\n';
    out << "Dispersion applied = " << text(fit.dispersionApplied) << '\n';
    if (fit.kind == DistributionFitKind::DispersionTrend) {
        out << "DI trend: intercept = " << text(fit.trendIntercept)
            << "   slope = " << text(fit.trendSlope) << "   p(slope) = " << text(fit.trendSlopeP)
            << '\n';
    }
}

// Keeps the options' values between the parse and the run. add binds the members by reference, so
// the object must stay where it is until run is over. A member's initial value is the default of
// an option left out.
class CalibrateSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        CLI::App *command = app.add_subcommand(
            "calibrate",
            "The calibration from cell distributions (CSV: dose,0,1,2,...): each dose's dispersion "
            "index and u-test, and the curve fitted by quasi-likelihood, as the window "
            "\"Calibration "
            "from cell distributions...\" gives them");
        command->add_option("--distributions", m_file, "CSV of the doses' cell distributions")
            ->required();
        command->add_option("--form", m_form, "lq (c + bD + aD^2) or linear (c + bD)")
            ->check(CLI::IsMember({"lq", "linear"}));
        // run dereferences what distributionFitNamed returns without a test, so the names listed
        // here must be ones it knows. The same goes for m_fit's initial value, which this check
        // does not see when the option is left out.
        command->add_option("--fit", m_fit, "poisson, quasi, mean-di or di-trend")
            ->check(CLI::IsMember({"poisson", "quasi", "mean-di", "di-trend"}));
        command->add_option("--curve-out", m_curveOut, "Save the curve as a curve file");
        command
            ->add_option("--assay", m_assay,
                         "The curve file's assay: dicentrics, translocations, micronuclei or other")
            ->check(CLI::IsMember({"dicentrics", "translocations", "micronuclei", "other"}));
        command->add_flag("--json", m_json, "Write one JSON object");
        return command;
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        std::vector<std::string> messages;
        std::optional<DistributionFit> fit;
        try {
            const std::vector<DoseDistribution> doses = parseDistributionsCsv(readText(m_file));
            // `fit` is set before the curve file is written, so a failed write still leaves the
            // values to print, beside the message and a status of 1. A failure to read, parse or
            // fit leaves `fit` empty, and no values are printed.
            fit = fitDistributions(
                doses, m_form == "linear" ? CurveForm::Linear : CurveForm::LinearQuadratic,
                *distributionFitNamed(m_fit));
            if (!m_curveOut.empty())
                writeCurveFile(m_curveOut, curveFileOfFit(*fit, doses, assay()));
        } catch (const std::exception &error) {
            messages.push_back(error.what());
        }
        const std::vector<std::string> notes = fit ? fit->notes : std::vector<std::string> {};
        if (m_json) {
            // "notes" and "messages" are there even when empty, while "values" appears only when a
            // fit was made. Bytes in a message that are not UTF-8, from a file name for instance,
            // are replaced, since dump would otherwise throw.
            Json object = Json::object();
            object["notes"] = notes;
            object["messages"] = messages;
            if (fit)
                object["values"] = valuesJson(*fit);
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            if (fit)
                printText(out, *fit);
            for (const std::string &note : notes)
                out << note << '\n';
        }
        // The messages go to `err` with --json too, so they are seen when the output goes to a
        // file. Notes alone leave the status at 0.
        for (const std::string &message : messages)
            err << message << '\n';
        return messages.empty() ? 0 : 1;
    }

private:
    CurveAssay assay() const
    {
        // Dicentrics is not in the list because it is what remains when no name matches. An assay
        // added to the --assay option must be added here as well, or its curve file would be
        // marked as dicentrics.
        for (CurveAssay a :
             {CurveAssay::Translocations, CurveAssay::Micronuclei, CurveAssay::Other})
            if (curveAssayName(a) == m_assay)
                return a;
        return CurveAssay::Dicentrics;
    }

    std::string m_file, m_form = "lq", m_fit = "poisson", m_curveOut, m_assay = "dicentrics";
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeCalibrateSubcommand()
{
    return std::make_unique<CalibrateSubcommand>();
}

} // namespace orbela::cli
